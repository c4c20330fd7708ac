/*
 * Holds the daily window in which batches may send, read from an "HH:MM-HH:MM" text where empty
 * means any time. contains tests a clock time, also for windows that run over midnight.
 * nextOpening and nextClosing give the next moments the window opens or closes. waitLine and
 * isWaitLine share one prefix, so a written wait line can be recognised later.
 */
#include "sendhours.h"

#include <QRegularExpression>

namespace {

// Shared by waitLine and isWaitLine, so isWaitLine finds every line waitLine makes.
const QString kWaitLineStart = QStringLiteral("不在发送时段(");

// The first moment after now (or now itself, with orNow) at which the clock
// shows time, on today's date or the next day's.
QDateTime nextAt(const QDateTime &now, const QTime &time, bool orNow)
{
    QDateTime at(now.date(), time);
    // A time equal to now counts as passed unless orNow is set: at 21:00, 21:00 without orNow
    // gives tomorrow 21:00.
    if (at < now || (at == now && !orNow))
        at = QDateTime(now.date().addDays(1), time);
    return at;
}

} // namespace

std::optional<SendHours> SendHours::parse(const QString &text, QString *error)
{
    const QString trimmed = text.trimmed();
    // Empty text is no error: it gives a default SendHours.
    if (trimmed.isEmpty())
        return SendHours{};
    static const QRegularExpression form(QStringLiteral(R"(^(\d{1,2}):(\d{2})\s*-\s*(\d{1,2}):(\d{2})$)"));
    const QRegularExpressionMatch m = form.match(trimmed);
    const auto bad = [&](const QString &why) -> std::optional<SendHours> {
        if (error)
            *error =
                QStringLiteral("SMS.ini中的SendHours=%1 %2,应为HH:MM-HH:MM(如08:00-21:00),没有发送").arg(trimmed, why);
        return std::nullopt;
    };
    if (!m.hasMatch())
        return bad(QStringLiteral("无法识别"));
    const int h1 = m.captured(1).toInt(), m1 = m.captured(2).toInt();
    const int h2 = m.captured(3).toInt(), m2 = m.captured(4).toInt();
    // 24:00 is allowed only as the end and is stored as 00:00.
    const bool endsAtMidnight = h2 == 24 && m2 == 0;
    if (h1 > 23 || m1 > 59 || (h2 > 23 && !endsAtMidnight) || m2 > 59)
        return bad(QStringLiteral("不是有效的时间"));
    SendHours hours;
    hours.m_from = QTime(h1, m1);
    hours.m_to = endsAtMidnight ? QTime(0, 0) : QTime(h2, m2);
    // "08:00-08:00" is refused, and so is "00:00-24:00", since its end becomes 00:00.
    if (hours.m_from == hours.m_to)
        return bad(QStringLiteral("开始和结束相同"));
    return hours;
}

bool SendHours::contains(const QTime &time) const
{
    if (any())
        return true;
    if (m_from < m_to)
        return m_from <= time && time < m_to;
    // For 22:00-06:00, 23:00 and 05:59 are inside and 06:00 is outside.
    return time >= m_from || time < m_to; // over midnight
}

QDateTime SendHours::nextOpening(const QDateTime &now) const
{
    // Inside the window, now itself is returned unchanged.
    if (contains(now.time()))
        return now;
    return nextAt(now, m_from, false);
}

QDateTime SendHours::nextClosing(const QDateTime &now) const
{
    if (any())
        return {};
    // For 08:00-21:00 at 21:30, the next closing is tomorrow 21:00.
    return nextAt(now, m_to, false);
}

QString SendHours::text() const
{
    if (any())
        return {};
    // An end of 00:00 is shown as 24:00, so "08:00-24:00" reads back the same.
    const QString to = m_to == QTime(0, 0) ? QStringLiteral("24:00") : m_to.toString(QStringLiteral("HH:mm"));
    return m_from.toString(QStringLiteral("HH:mm")) + u'-' + to;
}

QString SendHours::waitLine() const
{
    return kWaitLineStart + text() + QStringLiteral("),等待到") + m_from.toString(QStringLiteral("HH:mm")) +
           QStringLiteral("继续");
}

bool SendHours::isWaitLine(const QString &line)
{
    return line.startsWith(kWaitLineStart);
}
