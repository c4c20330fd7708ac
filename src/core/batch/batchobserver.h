#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// The run log: an entry, or an error entry. The composition root wires it to
// WriteLog / WriteErrorLog.
using RunLogSink = std::function<void(const QString &text, bool isError)>;

enum class BatchState {
    Idle,    // nothing running, nothing to continue
    Running, // a pass runs: Send is refused, the boxes are read-only
    Paused,  // a modem, web or REST batch waits for Continue (or a new Send)
};

// What a batch shows the operator. The engine calls these on its own thread;
// the sender facade forwards them to the window as queued signals.
class BatchObserver
{
public:
    virtual ~BatchObserver() = default;

    // pbMain: maximum := lineCount, position := 0.
    virtual void passStarted(int lineCount) { (void)lineCount; }
    // pbMain position := lineNumber; lblInfo := lineNumber "/" lineCount.
    // Coalesced (at most one every few dozen milliseconds); the last state of
    // a pass is always reported.
    virtual void progress(int lineNumber, int lineCount) { (void)lineNumber, (void)lineCount; }
    // pnlAwoke shows the text; it is hidden again by summaryHidden.
    virtual void summaryShown(const QString &text) { (void)text; }
    virtual void summaryHidden() {}
    // The whole batch is complete (every piece passed the whole list). In
    // automatic mode the window then waits 1000 ms and ends the program.
    virtual void batchComplete(bool autoMode) { (void)autoMode; }
    // The batch stopped before a line and can be continued. reason is empty
    // for the Pause button, else why a send broke down.
    virtual void batchPaused(const QString &reason) { (void)reason; }
    virtual void stateChanged(BatchState state) { (void)state; }
    // The sender changed the pause flag itself (a breakdown sets it, a new
    // batch clears it): the Pause button's caption must follow.
    virtual void stopFlagChanged(bool isStop) { (void)isStop; }
    // The batch waits for the sending window to open at until; an invalid
    // until: the wait is over.
    virtual void sendHoursWait(const QDateTime &until) { (void)until; }
    // A line for the on-screen log ("信息监视").
    virtual void logLine(const QString &line) { (void)line; }
    // Numbers a list loop has handed over for good: delete the first line of
    // the number box equal to each (without regard to case).
    virtual void recipientsHandedOver(const QStringList &numbers) { (void)numbers; }
};
