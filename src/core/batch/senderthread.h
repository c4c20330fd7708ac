#pragma once

#include "batchobserver.h"
#include "batchsnapshot.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QThread;
class Sender;

// The window's side of the sender thread. Lives on the UI thread and never
// waits for the sender (except in shutdown, which joins it): requests go over
// as queued calls, display events come back as queued signals.
//
// How the window drives it:
//   Send:     bbtnSend refuses an empty text, runs the split pass, then
//             start(snapshot); false means a batch is running (Send is
//             disabled then anyway).
//   Pause:    bbtnStop calls togglePause() and sets its caption from the
//             answer: true "继续(&P)", false "暂停(&P)". On stopFlagChanged it
//             sets the caption from isStop().
//   Display:  stateChanged(Running) disables bbtnSend and makes mmPhone and
//             mmMessage read-only; Idle and Paused undo that. passStarted,
//             progress, summaryShown/summaryHidden drive pbMain, lblInfo and
//             pnlAwoke; logLine goes to mmLog.
//   Auto:     batchComplete(true): wait 1000 ms and end the program without
//             the close steps. A paused batch leaves the window open.
//   Close:    shutdown() before the window goes away.
class SenderThread : public QObject
{
    Q_OBJECT
public:
    // runLog is called on the sender thread and must be thread-safe.
    explicit SenderThread(RunLogSink runLog = {}, QObject *parent = nullptr);
    ~SenderThread() override;

    // Starts a batch with the window's snapshot: clears the pause flag at once
    // (stopFlagChanged(false)) and queues the start. Refused (false) while a
    // batch runs or a start or continue is on its way; a paused batch is
    // discarded.
    [[nodiscard]] bool start(const BatchSnapshot &snapshot);
    // The Pause button: flips the pause flag at once (the running pass stops
    // before its next line); when it is now clear and a batch is paused, the
    // batch goes on. Returns the new flag.
    bool togglePause();
    // The program is ending: sets the pause flag (never clears it), so that a
    // running pass stops before its next line and stays stopped, and a loop
    // that cannot be continued records where it stopped. Thread-safe.
    void requestStop();
    [[nodiscard]] bool isStop() const;
    // A start or continue is queued or running.
    [[nodiscard]] bool isBusy() const;
    // A modem, web or REST batch waits for Continue.
    [[nodiscard]] bool isPaused() const;

    // One batch at a time per program folder (see Sender::setBatchLockFolder).
    // Before the first start.
    void setBatchLockFolder(const QString &folder);

    // Runs a job on the sender thread, after whatever runs there now (port
    // test, port settings, login). Ignored after shutdown.
    void post(std::function<void()> job);
    // The same with the sender object, to reach the channels it owns.
    void withSender(std::function<void(Sender &)> job);

    // Stops a running batch before its next line, ends every wait, records in
    // the run log where an unfinished batch stopped, destroys the channels on
    // their thread and joins it. Idempotent; no signal is
    // delivered afterwards.
    void shutdown();

Q_SIGNALS:
    void passStarted(int lineCount);
    void progress(int lineNumber, int lineCount);
    void summaryShown(const QString &text);
    void summaryHidden();
    void batchComplete(bool autoMode);
    void batchPaused(const QString &reason);
    void stateChanged(BatchState state);
    void stopFlagChanged(bool isStop);
    void logLine(const QString &line);
    void recipientsHandedOver(const QStringList &numbers);
    // The batch waits for the sending window to open at until (invalid: the
    // wait is over); lblInfo shows it.
    void sendHoursWait(const QDateTime &until);

private:
    struct JobGate;
    struct LogHop;
    // Runs job on the sender thread after every job queued before it.
    void dispatch(std::function<void()> job);
    // Emits logLine for every line the sender has handed over so far.
    void deliverLogLines();

    QThread *m_thread;
    Sender *m_sender;
    // Shared with the jobs, so that it outlives the sender they may delete.
    std::shared_ptr<JobGate> m_gate;
    std::unique_ptr<LogHop> m_logHop;
};
