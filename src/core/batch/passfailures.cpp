/*
 * Keeps a batch's failed and may-have-been-sent numbers: add() splits web groups on ";", records
 * each number once in first-met order (m_seen guards m_order), and collect() filters that order by
 * m_maybeSent.
 */
#include "passfailures.h"

void PassFailures::startBatch()
{
    m_hasBatch = true;
    m_order = QStringList();
    m_seen.clear();
    m_maybeSent.clear();
}

void PassFailures::add(const QString &numbers, bool maybeSent)
{
    for (QStringView piece : QStringView(numbers).tokenize(u';')) {
        if (piece.isEmpty())
            continue;
        // One number is the list's own string, shared rather than copied.
        const QString number = piece.size() == numbers.size() ? numbers : piece.toString();
        if (m_seen.insert(number))
            m_order << number;
        // Marked even when seen before, so a number that first failed and later may have been sent
        // moves to maybeSent().
        if (maybeSent)
            m_maybeSent.insert(number);
    }
}

QStringList PassFailures::collect(bool maybeSent) const
{
    QStringList out;
    for (const QString &number : m_order)
        if (m_maybeSent.contains(number) == maybeSent)
            out << number;
    return out;
}
