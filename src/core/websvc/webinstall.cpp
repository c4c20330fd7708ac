#include "webinstall.h"

#include "batch/sender.h"
#include "batch/senderthread.h"

#include <memory>

// Creates both channels and moves their ownership to the sender on its own thread, keeping raw
// pointers for the caller.
WebChannels InstallWebChannels(SenderThread &sender, const WebServiceSettings &settings)
{
    // Signals may be emitted from any thread; the window's connection is queued.
    LogSink log = [&sender](const QString &line) { emit sender.logLine(line); };
    // Each channel is boxed in a shared pointer so the copyable job can move it out. Pointers
    // taken beforehand stay valid, since the objects themselves never move.
    auto web1 = std::make_shared<std::unique_ptr<SendChannel>>(std::make_unique<WebChannel1>(log, settings));
    auto web2 = std::make_shared<std::unique_ptr<SendChannel>>(std::make_unique<WebChannel2>(log, settings));
    WebChannels channels{static_cast<WebChannel1 *>(web1->get()), static_cast<WebChannel2 *>(web2->get())};
    sender.withSender([web1, web2](Sender &s) {
        s.setChannel(BatchChannel::Web1, std::move(*web1));
        s.setChannel(BatchChannel::Web2, std::move(*web2));
    });
    return channels;
}
