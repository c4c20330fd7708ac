#pragma once

#include "batchcontext.h"

#include <QString>

// A batch that runs its own loop over the whole list with the uncut message
// text: the REST batch (message text is a JSON object) and the database
// batch. Runs on the sender thread; returns when the pass has completed or
// stopped. Failures are reported through the context, never thrown.
class ListBatch
{
public:
    virtual ~ListBatch() = default;
    virtual void run(const QString &text, BatchContext &context) = 0;
    // A resumable loop that returns at the pause flag (the Pause button, or
    // BatchContext::channelBrokeDown) leaves the batch paused: Continue calls
    // run again with the position (sendNum) and the success count kept. A loop
    // that is not resumable ends the batch when it stops; a new Send starts it
    // anew.
    [[nodiscard]] virtual bool resumable() const { return false; }
};
