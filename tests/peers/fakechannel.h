#pragma once

#include "batch/sendchannel.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// A scripted channel for the batch engine: records every call with its numbers
// (one number, or a group joined by ";") and piece, and answers Sent unless a
// script says otherwise. Scripts by call index are used once; scripts by
// number hold for every call whose group holds that number.
class FakeChannel : public SendChannel
{
public:
    struct Call
    {
        QString numbers;
        QString piece;
    };

    explicit FakeChannel(QString caption = QStringLiteral("短信猫"));

    [[nodiscard]] QString caption() const override { return m_caption; }
    [[nodiscard]] SendResult send(const QString &numbers, const QString &piece) override;
    void endPass() override { ++m_endPasses; }
    // As the modem sending a long text as one concatenated message.
    [[nodiscard]] bool takesWholeText() const override { return m_wholeText; }
    void setTakesWholeText(bool whole) { m_wholeText = whole; }

    // The answer of call number index (counted from 0 over the channel's life).
    void scriptCall(int index, SendResult result) { m_byCall.insert(index, std::move(result)); }
    // The answer of every call whose numbers hold number.
    void scriptNumber(const QString &number, SendResult result) { m_byNumber.insert(number, std::move(result)); }
    // Runs inside a call, before it answers: presses Pause, starts a Send, ...
    void onCall(std::function<void(int index, const QString &numbers)> hook) { m_hook = std::move(hook); }

    [[nodiscard]] const QList<Call> &calls() const { return m_calls; }
    // Every number handed over, groups split at ";", in call order.
    [[nodiscard]] QStringList numbersSent() const;
    [[nodiscard]] int endPasses() const { return m_endPasses; }
    void clear();

private:
    QString m_caption;
    QList<Call> m_calls;
    QHash<int, SendResult> m_byCall;
    QHash<QString, SendResult> m_byNumber;
    std::function<void(int, const QString &)> m_hook;
    int m_endPasses = 0;
    bool m_wholeText = false;
};
