#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

// The sending window of the option SendHours ("08:00-21:00"): the hours of
// the day in which a batch hands numbers over. A window whose end is not
// after its start runs over midnight ("21:00-08:00"); "24:00" ends it at
// midnight. Times are the computer's local time.
class SendHours
{
public:
    // An empty or blank text: no window, any time. A text that is not
    // "HH:MM-HH:MM" (or names the same time twice): nothing, with why in error.
    [[nodiscard]] static std::optional<SendHours> parse(const QString &text, QString *error = nullptr);

    [[nodiscard]] bool any() const { return !m_from.isValid(); }
    [[nodiscard]] bool contains(const QTime &time) const;
    // now itself when it is inside, else the next opening after it.
    [[nodiscard]] QDateTime nextOpening(const QDateTime &now) const;
    // The first moment after now, now inside, at which the window closes.
    [[nodiscard]] QDateTime nextClosing(const QDateTime &now) const;
    // "08:00-21:00".
    [[nodiscard]] QString text() const;

    // The one line a batch writes when it waits for the window:
    // "不在发送时段(08:00-21:00),等待到08:00继续".
    [[nodiscard]] QString waitLine() const;
    [[nodiscard]] static bool isWaitLine(const QString &line);

private:
    QTime m_from; // invalid: any time
    QTime m_to;   // 00:00 for "24:00"
};
