#include "toldfailures.h"

#include <algorithm>
#include <optional>

namespace {

// A number of 1 to 17 digits as one integer: its value, and its length in the
// low 5 bits, so that "0139" and "139" stay apart. 10^17 < 2^57.
std::optional<quint64> DigitKey(QStringView numbers)
{
    if (numbers.isEmpty() || numbers.size() > 17)
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : numbers) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + quint64(c.unicode() - u'0');
    }
    return (value << 5) | quint64(numbers.size());
}

bool Says(const QString &text, const QString &reason)
{
    return !reason.isEmpty() && text.contains(reason);
}

} // namespace

bool ToldFailures::firstTime(const QString &numbers)
{
    if (const std::optional<quint64> key = DigitKey(numbers)) {
        const qsizetype before = m_digitNumbers.size();
        m_digitNumbers.insert(*key);
        return m_digitNumbers.size() != before;
    }
    const qsizetype before = m_otherNumbers.size();
    m_otherNumbers.insert(numbers);
    return m_otherNumbers.size() != before;
}

void ToldFailures::reasonSaid(const QString &reason)
{
    if (reason.isEmpty())
        return;
    m_unsaid.removeIf([&reason](const QString &text) { return Says(text, reason); });
    const auto known = std::find(m_recentReasons.begin(), m_recentReasons.end(), reason);
    if (known != m_recentReasons.end())
        m_recentReasons.erase(known);
    else if (m_recentReasons.size() == kRecentReasons)
        m_recentReasons.pop_front();
    m_recentReasons.push_back(reason);
}

void ToldFailures::boxRaised(const QString &text)
{
    const bool said = std::any_of(m_recentReasons.cbegin(), m_recentReasons.cend(),
                                  [&text](const QString &reason) { return Says(text, reason); });
    if (!said && !m_unsaid.contains(text))
        m_unsaid << text;
}
