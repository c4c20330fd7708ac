#pragma once

#include "platform/options.h"

class SenderThread;
class TQelSMS;

// Creates the process's REST client with its batch, hands them to the sender
// thread (which owns and destroys them there) and returns the client. Every
// call on it must be posted to the sender thread; the pointer is valid until
// the sender shuts down.
TQelSMS *InstallRestChannel(SenderThread &sender, const Options &options);
