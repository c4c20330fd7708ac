/*
 * Turns what the user typed into either digit needles or a sender-name text, and tests a sender's
 * number against them. The name is used only when the typed text holds no digit.
 */
#include "inboxsearch.h"

QString DigitsOf(QStringView text)
{
    QString digits;
    for (const QChar c : text) {
        // digitValue also gives 0 to 9 for non-ASCII decimal digits, such as full-width ones. Each
        // digit is rewritten as its ASCII form, so typed and stored numbers compare alike.
        const int d = c.digitValue();
        if (d >= 0 && d <= 9)
            digits.append(QChar(u'0' + d));
    }
    return digits;
}

InboxNumberSearch::InboxNumberSearch(QStringView typed, int countryCode)
{
    const QString digits = DigitsOf(typed);
    if (digits.isEmpty()) {
        m_name = typed.trimmed().toString();
        return;
    }
    m_needles << digits;
    if (countryCode <= 0)
        return;
    const QString code = QString::number(countryCode);
    // With countryCode 86 and "+86 139" typed, the digits are "86139". "0086" does not match, but
    // "86" does, so the needles are "86139" and "139". The size check keeps the second needle from
    // being empty.
    for (const QString &prefix : {QStringLiteral("00") + code, code}) {
        if (digits.size() > prefix.size() && digits.startsWith(prefix)) {
            m_needles << digits.mid(prefix.size());
            break;
        }
    }
}

bool InboxNumberSearch::matches(QStringView number) const
{
    if (!m_name.isEmpty())
        return number.contains(m_name, Qt::CaseInsensitive);
    if (m_needles.isEmpty())
        return true;
    const QString digits = DigitsOf(number);
    for (const QString &needle : m_needles)
        if (digits.contains(needle))
            return true;
    return false;
}
