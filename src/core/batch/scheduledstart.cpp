/*
 * Turns the start time an operator types for a scheduled batch into a moment after now, and words
 * such moments for display. ParseStartTime trims the text, matches an optional date before hours
 * and minutes, and checks the time before the date. Each refusal returns nullopt and, when an
 * error pointer is given, a message naming the text.
 */
#include "scheduledstart.h"

#include <QRegularExpression>

std::optional<QDateTime> ParseStartTime(const QString &text, const QDateTime &now, QString *error)
{
    // Captures 1 to 3 are the optional date and 4 and 5 the time; the date needs whitespace before
    // the time.
    static const QRegularExpression form(QStringLiteral(R"(^(?:(\d{4})-(\d{1,2})-(\d{1,2})\s+)?(\d{1,2}):(\d{2})$)"));
    const QString trimmed = text.trimmed();
    const auto bad = [&](const QString &why) -> std::optional<QDateTime> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QRegularExpressionMatch m = form.match(trimmed);
    if (!m.hasMatch())
        return bad(QStringLiteral("无法识别定时发送的时间“%1”,应为“YYYY-MM-DD HH:MM”或“HH:MM”").arg(trimmed));
    // The pattern lets up to two hour digits through, so "25:00" or "9:75" gets here and is
    // refused as an invalid QTime.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt());
    if (!time.isValid())
        return bad(QStringLiteral("定时发送的时间“%1”不是有效的时间").arg(trimmed));
    if (m.captured(1).isEmpty()) {
        QDateTime at(now.date(), time);
        // With only a time, a moment not after now moves to tomorrow: at 09:00, "08:00" gives
        // tomorrow 08:00, and "09:00" does too.
        if (at <= now)
            at = QDateTime(now.date().addDays(1), time);
        return at;
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return bad(QStringLiteral("定时发送的日期“%1”不是有效的日期").arg(trimmed));
    const QDateTime at(date, time);
    // A full date that is not after now is refused rather than moved.
    if (at <= now)
        return bad(QStringLiteral("定时发送的时间%1已经过去").arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    return at;
}

QString StartTimeText(const QDateTime &at)
{
    return QStringLiteral("%1月%2日%3")
        .arg(at.date().month())
        .arg(at.date().day())
        .arg(at.toString(QStringLiteral("HH:mm")));
}

QString KeepScheduledQuestion(const QDateTime &at, int numberCount)
{
    return QStringLiteral("已安排在%1发送%2个号码,是否保留?").arg(StartTimeText(at)).arg(numberCount);
}
