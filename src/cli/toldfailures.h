#pragma once

#include "batch/numberset.h"

#include <QString>
#include <QStringList>

#include <deque>

// What sms-send has said of failures during a batch, so that each number
// (or web group) gets one line however many places tell it (the log, the
// pause, the pass of each piece), and a message box's text is shown at the
// end only when no failure line has said its reason. A batch where most
// numbers fail costs little: a number of digits is kept as one integer, a
// box text only until a failure line says it, reasons only the recent ones.
class ToldFailures
{
public:
    // Whether numbers is told for the first time (and it is now).
    bool firstTime(const QString &numbers);
    // A failure line said reason.
    void reasonSaid(const QString &reason);
    // A message box raised during the batch.
    void boxRaised(const QString &text);
    // The box texts no failure line has said, each once, in the order raised.
    [[nodiscard]] const QStringList &unsaidBoxTexts() const { return m_unsaid; }

    // Reasons kept for boxes raised after their failure line (a pause).
    static constexpr size_t kRecentReasons = 64;

private:
    NumberSet m_told;
    std::deque<QString> m_recentReasons; // distinct, newest last
    QStringList m_unsaid;
};
