#pragma once

#include "batchsnapshot.h"
#include "listbatch.h"
#include "sendchannel.h"

// Where a batch goes: one channel per channel button and the two list loops.
// Non-owning; nullptr means the route is not available in this build or
// setup, and the operator is told so instead of anything being sent.
struct BatchRoutes
{
    SendChannel *modem = nullptr;  // SendByModem
    SendChannel *web1 = nullptr;   // SendByWeb, service 1
    SendChannel *web2 = nullptr;   // SendByWeb, service 2
    ListBatch *database = nullptr; // SendByDatabase
    ListBatch *rest = nullptr;     // REST batch (message text is a JSON object)

    [[nodiscard]] SendChannel *channel(BatchChannel c) const
    {
        switch (c) {
        case BatchChannel::Modem:
            return modem;
        case BatchChannel::Web1:
            return web1;
        case BatchChannel::Web2:
            return web2;
        case BatchChannel::Database:
            return nullptr;
        }
        return nullptr;
    }
};
