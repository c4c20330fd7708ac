#include "numberset.h"

#include <optional>

namespace {

// A number of 1 to 17 digits as one integer: its value, and its length in the
// low 5 bits, so that "0139" and "139" stay apart (10^17 < 2^57).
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

template<typename Set, typename Key> bool InsertNew(Set &set, const Key &key)
{
    const qsizetype before = set.size();
    set.insert(key);
    return set.size() != before;
}

} // namespace

bool NumberSet::insert(const QString &numbers)
{
    if (const std::optional<quint64> key = DigitKey(numbers))
        return InsertNew(m_digits, *key);
    return InsertNew(m_others, numbers);
}

bool NumberSet::contains(const QString &numbers) const
{
    if (const std::optional<quint64> key = DigitKey(numbers))
        return m_digits.contains(*key);
    return m_others.contains(numbers);
}

void NumberSet::clear()
{
    m_digits.clear();
    m_others.clear();
}
