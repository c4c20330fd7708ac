/*
 * Keeps what has been told of failures. firstTime defers to NumberSet's insert. reasonSaid drops
 * queued box texts that contain the reason. boxRaised queues a text only if no recent reason
 * appears in it and it is not queued already.
 */
#include "toldfailures.h"

#include <algorithm>

namespace {

bool Says(const QString &text, const QString &reason)
{
    // An empty reason never matches, although every text contains it.
    return !reason.isEmpty() && text.contains(reason);
}

} // namespace

bool ToldFailures::firstTime(const QString &numbers)
{
    return m_told.insert(numbers);
}

void ToldFailures::reasonSaid(const QString &reason)
{
    if (reason.isEmpty())
        return;
    m_unsaid.removeIf([&reason](const QString &text) { return Says(text, reason); });
    const auto known = std::find(m_recentReasons.begin(), m_recentReasons.end(), reason);
    // A known reason moves to the newest end, and a new one pushes out the oldest.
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
