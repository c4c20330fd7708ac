#pragma once

#include "modemchannel.h"

class SenderThread;

// Creates the modem channel, hands it to the sender thread (which owns and
// destroys it there) and returns it. Every call on the channel but
// setStatusReport() must be posted to the sender thread; the pointer is valid
// until the sender shuts down. The channel's screen log lines reach the
// window through the sender's logLine signal.
ModemChannel *InstallModemChannel(SenderThread &sender, ModemTimeouts timeouts,
                                  SerialDeviceResolver resolver = SerialDevicesFromProgramOptions());
