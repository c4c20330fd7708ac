#include "passfailures.h"

void PassFailures::startBatch()
{
    m_hasBatch = true;
    m_order.clear();
    m_maybeSent.clear();
    m_maybeSentCount = 0;
}

void PassFailures::add(const QString &numbers, bool maybeSent)
{
    for (QStringView piece : QStringView(numbers).tokenize(u';')) {
        if (piece.isEmpty())
            continue;
        // One number is the list's own string, shared rather than copied.
        const QString number = piece.size() == numbers.size() ? numbers : piece.toString();
        auto it = m_maybeSent.find(number);
        if (it == m_maybeSent.end()) {
            m_order << number;
            m_maybeSent.insert(number, maybeSent);
            m_maybeSentCount += maybeSent ? 1 : 0;
        } else if (maybeSent && !*it) {
            *it = true;
            ++m_maybeSentCount;
        }
    }
}

QStringList PassFailures::collect(bool maybeSent) const
{
    QStringList out;
    for (const QString &number : m_order)
        if (m_maybeSent.value(number) == maybeSent)
            out << number;
    return out;
}
