#pragma once

#include "numberset.h"

#include <QString>
#include <QStringList>

// The numbers of the last batch (with every Continue of it) that did not get
// the message, as the engine saw the outcomes: the ones that failed, and the
// ones that may have been sent (the request went out, no answer came). A
// number of both kinds counts as may-have-been-sent; each number once, in
// the order first met. A new Send starts it anew. Lives on the sender thread.
class PassFailures
{
public:
    // A new batch: forget the last one.
    void startBatch();
    // numbers: one number, or a web group joined by ";".
    void add(const QString &numbers, bool maybeSent);

    // Whether a batch ran since the program started.
    [[nodiscard]] bool hasBatch() const { return m_hasBatch; }
    [[nodiscard]] QStringList failed() const { return collect(false); }
    [[nodiscard]] QStringList maybeSent() const { return collect(true); }
    // How many numbers failed() and maybeSent() hold, without listing them.
    [[nodiscard]] qsizetype failedCount() const { return m_order.size() - m_maybeSent.size(); }
    [[nodiscard]] qsizetype maybeSentCount() const { return m_maybeSent.size(); }

private:
    [[nodiscard]] QStringList collect(bool maybeSent) const;

    bool m_hasBatch = false;
    QStringList m_order;
    NumberSet m_seen;
    NumberSet m_maybeSent; // of m_seen, those that may have been sent
};
