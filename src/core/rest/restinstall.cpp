/*
 * Creates the REST client, moves it into a RestBatch handed to the sender, and returns the client
 * as a non-owning pointer.
 */
#include "restinstall.h"

#include "batch/sender.h"
#include "batch/senderthread.h"
#include "qelsms.h"
#include "restbatch.h"

#include <memory>

TQelSMS *InstallRestChannel(SenderThread &sender, const Options &options)
{
    auto client = std::make_unique<TQelSMS>(options);
    TQelSMS *raw = client.get();
    // The batch travels inside a shared_ptr so that the lambda carrying it stays copyable.
    auto batch = std::make_shared<std::unique_ptr<ListBatch>>(std::make_unique<RestBatch>(std::move(client)));
    sender.withSender([batch](Sender &s) { s.setRestBatch(std::move(*batch)); });
    return raw;
}
