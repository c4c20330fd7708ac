#pragma once

#include "batch/batchobserver.h"
#include "modemchannel.h"

class DeliveryBoard;
class Options;
class SenderThread;

// Creates the modem channel, hands it to the sender thread (which owns and
// destroys it there) and returns it. Every call on the channel but
// setStatusReport() must be posted to the sender thread; the pointer is valid
// until the sender shuts down. The channel's screen log lines reach the
// window through the sender's logLine signal.
ModemChannel *InstallModemChannel(SenderThread &sender, ModemTimeouts timeouts,
                                  SerialDeviceResolver resolver = SerialDevicesFromProgramOptions());

// Gives the modem channel the options LongSms, Gsm7 and DeliveryWaitMinutes,
// keeps the reference of concatenated messages in LongSmsReference, and sends
// every delivery outcome to the screen log ("13900000002 已送达 <time>"), the
// run log ("短信猫: 13900000002 已送达 <time>") and the returned board, which
// belongs to sender and lives on the caller's thread.
DeliveryBoard *InstallLongSmsAndReports(SenderThread &sender, ModemControl *modem, const Options &options,
                                        RunLogSink runLog);

// The modem side the options ask for: with ModemPorts naming several ports a
// pool of those modems sharing each batch (ModemPool), else the one modem of
// the port settings (InstallModemChannel). A ModemPorts that cannot be read
// is told to runLog and leaves the one modem.
ModemControl *InstallModem(SenderThread &sender, const Options &options, RunLogSink runLog,
                           SerialDeviceResolver resolver = SerialDevicesFromProgramOptions());
