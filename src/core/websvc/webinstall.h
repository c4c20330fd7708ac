#pragma once

#include "webchannels.h"

class SenderThread;

struct WebChannels
{
    WebChannel1 *web1 = nullptr;
    WebChannel2 *web2 = nullptr;
};

// Creates both web channels, hands them to the sender thread (which owns and
// destroys them there) and returns them. Every call on a channel but
// WebChannel2::setAccount() must be posted to the sender thread; the pointers
// are valid until the sender shuts down. Log lines reach the window through
// the sender's logLine signal.
WebChannels InstallWebChannels(SenderThread &sender, const WebServiceSettings &settings);
