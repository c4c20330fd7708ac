#include "passfailures.h"

void PassFailures::startBatch()
{
    m_hasBatch = true;
    m_order.clear();
    m_maybeSent.clear();
}

void PassFailures::add(const QString &numbers, bool maybeSent)
{
    for (QStringView piece : QStringView(numbers).tokenize(u';')) {
        if (piece.isEmpty())
            continue;
        const QString number = piece.toString();
        auto it = m_maybeSent.find(number);
        if (it == m_maybeSent.end()) {
            m_order << number;
            m_maybeSent.insert(number, maybeSent);
        } else if (maybeSent) {
            *it = true;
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
