#pragma once

#include "sendchannel.h"

#include <QList>
#include <QString>

// A channel with several lanes that each send one number at a time (a pool of
// modems): the batch loop hands a number to a free lane and gathers the
// outcomes as they come. Lanes are called on the sender thread only.
class ParallelSends
{
public:
    struct Done
    {
        int tag = 0; // as given to start()
        SendResult result;
        QString caption; // the lane's caption ("短信猫(端口2)")
    };

    virtual ~ParallelSends() = default;

    // A pass starts: every lane takes part again (one that left the last
    // pass is tried anew).
    virtual void passStarts() = 0;
    // Lanes still in the pass; 0 when every one has broken down.
    [[nodiscard]] virtual int liveLanes() const = 0;
    // Whether a free lane would take tag now. A tag sent before in the batch
    // goes through the lane that sent it, while that lane is in the pass.
    [[nodiscard]] virtual bool canStart(int tag) const = 0;
    // Hands number and piece to a free lane (canStart(tag) was true). The lane
    // rests paceTicks after the send before it takes the next number.
    virtual void start(int tag, const QString &number, const QString &piece, int paceTicks) = 0;
    // Waits up to timeoutMs for outcomes; those that came, in the order they
    // came. A lane whose send broke down (Fault or MaybeSent) leaves the
    // pass and says so in the screen log.
    [[nodiscard]] virtual QList<Done> collect(int timeoutMs) = 0;
    // Sends started and not yet collected.
    [[nodiscard]] virtual int open() const = 0;
};
