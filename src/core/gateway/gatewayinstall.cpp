/*
 * Creates the database batch, hands its ownership to the sender through withSender, and returns a
 * typed pointer to it.
 */
#include "gatewayinstall.h"

#include "batch/sender.h"
#include "batch/senderthread.h"

#include <memory>

DatabaseBatch *InstallGatewayChannel(SenderThread &sender, GatewayConfig config)
{
    auto batch = std::make_shared<std::unique_ptr<ListBatch>>(std::make_unique<DatabaseBatch>(std::move(config)));
    // Taken here, before the sender-side task moves the batch out of its holder.
    auto *database = static_cast<DatabaseBatch *>(batch->get());
    sender.withSender([batch](Sender &s) { s.setDatabaseBatch(std::move(*batch)); });
    return database;
}
