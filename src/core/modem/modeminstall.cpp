#include "modeminstall.h"

#include "batch/sender.h"
#include "batch/senderthread.h"

#include <memory>

ModemChannel *InstallModemChannel(SenderThread &sender, ModemTimeouts timeouts, SerialDeviceResolver resolver)
{
    // Signals may be emitted from any thread; the window's connection is queued.
    LogSink log = [&sender](const QString &line) { emit sender.logLine(line); };
    auto channel = std::make_shared<std::unique_ptr<SendChannel>>(
        std::make_unique<ModemChannel>(std::move(log), timeouts, std::move(resolver)));
    auto *modem = static_cast<ModemChannel *>(channel->get());
    sender.withSender([channel](Sender &s) { s.setChannel(BatchChannel::Modem, std::move(*channel)); });
    return modem;
}
