#pragma once

#include "batch/batchcontext.h"

#include <atomic>
#include <functional>

// The engine's side of a list loop, recording what the loop reports.
class RecordingContext : public BatchContext
{
public:
    explicit RecordingContext(QStringList lines, bool autoMode = false)
        : m_lines(std::move(lines)), m_autoMode(autoMode)
    {}

    const QStringList &lines() const override { return m_lines; }
    bool autoMode() const override { return m_autoMode; }
    bool isStop() const override { return stop.load(); }
    void setStop(bool s) override { stop.store(s); }
    // A breakdown also raises stop, so the loop sees isStop() as true from then on.
    void channelBrokeDown(const QString &reason) override
    {
        breakdowns << reason;
        stop.store(true);
    }
    int sendNum() const override { return m_sendNum; }
    void setSendNum(int position) override { m_sendNum = position; }
    int sendSuccNum() const override { return m_succ; }
    void setSendSuccNum(int count) override { m_succ = count; }
    void passStarted(int) override {}
    void progress(int lineNumber, int) override
    {
        if (onLine)
            onLine(lineNumber);
    }
    using BatchContext::completePass;
    void completePass(const QString &text, const QString &panel) override
    {
        completed = true;
        passSummary = text;
        summary = panel;
    }
    // Multi-line text becomes one screen entry per line.
    void log(const QString &line) override { screen << line.split(u'\n'); }
    void runLog(const QString &text, bool isError) override { (isError ? runErrors : runEntries) << text; }
    void recipientsHandedOver(const QStringList &numbers) override { handedOver << numbers; }
    // The journal records: "first-last" per handing over, then its outcome.
    void handingOver(int firstLine, int lastLine) override
    {
        // For example, handingOver(3, 7) appends "3-7".
        journal << QStringLiteral("%1-%2").arg(firstLine).arg(lastLine);
    }
    // The outcome is stored as its enum's integer value.
    void handOverOutcome(const SendResult &outcome) override { journal << QString::number(int(outcome.outcome)); }

    std::atomic<bool> stop{false};
    std::function<void(int lineNumber)> onLine;
    bool completed = false;
    QString summary;     // what the panel shows
    QString passSummary; // the line the on-screen log gets
    QStringList screen, runEntries, runErrors, handedOver, breakdowns, journal;

private:
    QStringList m_lines;
    bool m_autoMode;
    int m_sendNum = 0;
    int m_succ = 0;
};
