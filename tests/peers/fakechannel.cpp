/*
 * A scripted send channel: each call is recorded and the hook runs, then a per-call script, a
 * per-number script or Sent gives the answer.
 */
#include "fakechannel.h"

#include <QStringList>

FakeChannel::FakeChannel(QString caption) : m_caption(std::move(caption)) {}

SendResult FakeChannel::send(const QString &numbers, const QString &piece)
{
    const int index = int(m_calls.size());
    m_calls.append({numbers, piece});
    if (m_hook)
        m_hook(index, numbers);
    // A script for this call index wins over any number script; the group's numbers are tried in
    // order, so the first scripted one answers.
    if (const auto it = m_byCall.constFind(index); it != m_byCall.constEnd())
        return *it;
    if (!m_byNumber.isEmpty()) {
        for (const QString &number : numbers.split(u';')) {
            if (const auto it = m_byNumber.constFind(number); it != m_byNumber.constEnd())
                return *it;
        }
    }
    return SendResult::sent();
}

QStringList FakeChannel::numbersSent() const
{
    QStringList numbers;
    for (const Call &call : m_calls)
        numbers += call.numbers.split(u';');
    return numbers;
}

void FakeChannel::clear()
{
    m_calls.clear();
    m_byCall.clear();
    m_byNumber.clear();
    m_hook = {};
    m_endPasses = 0;
}
