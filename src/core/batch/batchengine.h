#pragma once

#include "batchcontext.h"
#include "batchobserver.h"
#include "batchroutes.h"
#include "batchsnapshot.h"
#include "journal/batchrecords.h"
#include "messagetext.h"
#include "passfailures.h"
#include "sendhours.h"
#include "personaltext.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>

class JournalWriter;
class ParallelSends;
class WallClock;

// The batch send controller: the Send action from the JSON test on, the pass
// of one piece over the recipient list, pause and continue, the summary and
// the audit trail. Plain C++: it runs on whatever thread calls it (the sender
// thread in the program, the test's own thread in tests) and dispatches
// nothing; the only member another thread may touch is the pause flag.
class BatchEngine : private BatchContext
{
public:
    explicit BatchEngine(BatchRoutes routes = {}, BatchObserver *observer = nullptr, RunLogSink runLog = {});
    ~BatchEngine() override;
    BatchEngine(const BatchEngine &) = delete;
    BatchEngine &operator=(const BatchEngine &) = delete;

    void setRoutes(const BatchRoutes &routes) { m_routes = routes; }
    [[nodiscard]] const BatchRoutes &routes() const { return m_routes; }
    void setObserver(BatchObserver *observer);
    void setRunLog(RunLogSink runLog) { m_runLog = std::move(runLog); }
    // The program folder whose "SMSJournal" and "SMSReports" take the
    // journal and the report of every batch; empty (the default) keeps no
    // records. A batch left unfinished when the engine goes keeps its
    // journal open for a resume at the next start.
    void setRecordsFolder(const QString &programFolder) { m_recordsFolder = programFolder; }
    // Automatic mode: a complete journal keeps its unfinished name until the
    // program ends (SettleCompletedJournals), so that a kill in between does
    // not make the next automatic start send the same list again.
    void setHoldCompletedJournal(bool hold) { m_holdCompletedJournal = hold; }
    [[nodiscard]] const QString &recordsFolder() const { return m_recordsFolder; }
    // Whether a batch stopped on request (the Pause button, a stop signal)
    // writes its report at once. On by default; a front door that ends
    // right after the stop and keeps the batch to be resumed turns it off,
    // so a stop of a long list is not held up by its report (the resume or
    // the discard writes it). A breakdown always writes it.
    void setReportWhenStopped(bool on) { m_reportWhenStopped = on; }
    // The report written last (end of a pass, a pause), or empty. The report
    // at the end of a pass is written off the sender thread; this waits for
    // it, so the path it returns names a whole report.
    [[nodiscard]] const QString &lastReport() const;
    // Why the report written last could not be written ("磁盘空间不足"), or
    // empty. Waits for the report at the end of a pass as lastReport() does.
    [[nodiscard]] const QString &lastReportError() const;
    // The journal of the batch that ended last is settled (synced, cut to its
    // records and renamed) and its report written: a batch ends without
    // waiting for the disk, and a reader of the records folder waits here.
    void waitForRecords() const;
    // The opt-out list, asked at every Send and resume: a function that
    // tells a listed number. Its numbers are never handed to a channel; their
    // report rows say 未发送, 已退订, and the summary counts them.
    using OptOutSource = std::function<std::function<bool(const QString &number)>()>;
    void setOptOut(OptOutSource source) { m_optOutSource = std::move(source); }
    [[nodiscard]] int optedOutCount() const override { return int(m_optedOut.size()); }
    // ",5个号码已退订,没有发送" after a summary, or nothing.
    [[nodiscard]] static QString optedOutText(int count);
    // Columns the reports carry beyond the engine's own (the modem's "送达").
    void setReportColumns(QList<ReportColumn> columns) { m_reportColumns = std::move(columns); }
    // The sending window: source gives the option SendHours, read at every
    // Send. Outside the window nothing is handed over: a batch waits, with
    // one line on screen, and goes on by itself when it opens; a pass
    // running when it closes stops before its next number and waits the same
    // way. Pause and shutdown end the wait as they end a pass.
    void setSendHoursSource(std::function<QString()> source) { m_sendHoursSource = std::move(source); }
    // The clock of the sending window (the system's by default).
    void setClock(WallClock *clock);

    // Writes the report of the batch that ended last again (its extra columns
    // may know more now); nothing while a batch has its journal open, whose
    // end writes the report anyway.
    void rewriteLastReport();

    // Send with a snapshot of the window (the empty-text refusal and the split
    // pass are done). The pause flag is left as it is: it was cleared when
    // the window accepted the Send (clearStop), and a Pause pressed since
    // then stops the batch before its first line. A JSON object text goes to the REST batch, the database
    // channel to the database batch, everything else is cut into pieces that
    // pass over the list one after the other. A paused batch is discarded.
    // Returns false, doing nothing, when a pass is running already (a Send
    // from inside a send) or the text is empty.
    bool send(const BatchSnapshot &snapshot);

    // The Pause button on this thread: flips the pause flag; when it is now
    // clear, a paused batch goes on. Returns the new flag.
    bool togglePause();
    // Continue: when the pause flag is clear and a modem or web batch is
    // paused, runs the paused piece from its position (keeping the success
    // count) and then the later pieces; a paused resumable list loop (REST)
    // runs again from its position. Otherwise nothing happens.
    void resume();

    // The pause flag. Thread-safe: the window flips it while a pass runs.
    [[nodiscard]] bool pauseFlag() const { return m_isStop.load(); }
    // Whether a pass stops before its next line: the pause flag, or the
    // sending window has closed. On the engine's thread.
    [[nodiscard]] bool isStop() const override { return m_isStop.load() || outsideSendHours(); }
    // Clears the pause flag when Send is accepted, on the window's thread and
    // before the start is queued, so that a Pause pressed afterwards holds.
    // Thread-safe; reports nothing (the caller shows the flag).
    void clearStop() { m_isStop.store(false); }
    // Flips the pause flag without continuing anything; returns the new flag.
    // Thread-safe.
    bool flipStop();
    // The program ends: sets the pause flag, so that a running pass stops
    // before its next line. Thread-safe.
    void requestStop();
    // After the last pass has returned, as the program ends: a batch left
    // unfinished (paused, or stopped by requestStop) gets a run-log entry
    // "<caption>: 发送中断于第N行", N the first line not handed over.
    void recordInterruption();

    [[nodiscard]] BatchState state() const { return m_state; }
    [[nodiscard]] bool hasPausedBatch() const { return m_state == BatchState::Paused; }
    [[nodiscard]] int sendNum() const override { return m_sendNum; }
    [[nodiscard]] int sendSuccNum() const override { return m_sendSuccNum; }
    [[nodiscard]] const QString &subSMS() const { return m_subSMS; }
    [[nodiscard]] const QString &remainingText() const { return m_remaining; }
    [[nodiscard]] const QStringList &lines() const override { return m_lines; }
    // A personalised batch: each number gets its own text from its row.
    [[nodiscard]] bool personalised() const override { return !m_personal.isEmpty(); }
    [[nodiscard]] QString lineText(int lineNumber, const QString &text) const override
    {
        return m_personal.isEmpty() ? text : m_personal.text(lineNumber - 1);
    }

    // One pass of piece over the list of the current batch, from sendNum on,
    // through the batch's channel. Returns true when the pass is complete
    // (sendNum reached the line count), false when it stopped at the pause
    // flag or at a channel breakdown.
    bool sendPieceToList(const QString &piece);

    // Ticks a modem rests after each number it sent.
    static constexpr int kWaitAfterSend = 10;
    // Least time between two progress reports of a pass.
    static constexpr std::chrono::milliseconds kProgressInterval{40};
    // How long the summary of a pass shows, in ticks.
    static constexpr int kSummaryTicks = 30;

    // "X个号码发送成功,Y个号码发送失败", and ",Z个号码可能已发送" when requests
    // went out without an answer: those are neither sent nor failed.
    [[nodiscard]] static QString summaryText(int successes, int failures, int maybeSent = 0);
    // The counts of a pass that ended before the end of its list.
    [[nodiscard]] static QString countsText(int successes, int failures, int maybeSent, int notSent);

    // The numbers of the last batch that failed or may have been sent.
    [[nodiscard]] const PassFailures &lastPassFailures() const { return m_failures; }

private:
    // BatchContext, for the list loops.
    [[nodiscard]] bool autoMode() const override { return m_autoMode; }
    void setStop(bool stop) override;
    void channelBrokeDown(const QString &reason) override;
    void setSendNum(int position) override
    {
        m_sendNum = position;
        while (!m_settled.empty() && *m_settled.begin() <= position)
            m_settled.erase(m_settled.begin());
    }
    void setSendSuccNum(int count) override { m_sendSuccNum = count; }
    [[nodiscard]] int sendMaybeNum() const override { return m_sendMaybeNum; }
    void passStarted(int lineCount) override;
    void progress(int lineNumber, int lineCount) override;
    // The counts of the pass as it stands, for a pass that ends or stops
    // before the end of its list.
    [[nodiscard]] QString passCounts() const;
    using BatchContext::completePass;
    void completePass(const QString &summary, const QString &panel) override;
    void log(const QString &line) override;
    void runLog(const QString &text, bool isError) override;
    void recipientsHandedOver(const QStringList &numbers) override;
    void handingOver(int firstLine, int lastLine) override;
    void handOverOutcome(const SendResult &outcome) override;
    void handOverOutcome(int firstLine, const SendResult &outcome) override;
    [[nodiscard]] bool settled(int lineNumber) const override
    {
        return m_settled.contains(lineNumber) || m_optedOut.contains(lineNumber);
    }
    // The lines of the batch's list on the opt-out list.
    void findOptedOut();
    // Their records for the pass (or the lines first..last of it).
    void recordOptedOut(int first, int last);
    void journalOutcome(int firstLine, int lastLine, const SendResult &outcome, bool named);

    // The journal of the batch: opened at Send (or reopened for a resume),
    // finished when the batch ends. A journal that cannot be written is told
    // to the operator and the batch does not start (false).
    [[nodiscard]] bool openJournal(bool rest, const QString &caption);
    bool resumeJournal(const QString &path);
    void endJournal(bool complete);
    void writeReport();
    // The end-of-pass report written in the background: its result is taken
    // (and "发送报告:<path>" logged) when it is done, at the next batch, at
    // lastReport() and when the engine goes.
    struct ReportDone
    {
        QString journal; // the settled journal
        QString path;
        QString error;
    };
    void joinReport() const;
    // A report written (path) or not (error): named on screen, or the
    // operator told that the next start writes it.
    void reportWritten(const QString &path, const QString &error) const;

    // A pass of piece through a channel of several lanes (a pool of modems):
    // every free lane gets the next number, a lane that breaks down leaves
    // the pass and its numbers go to the others (modempass.cpp).
    bool sendPieceThroughLanes(ParallelSends &lanes, SendChannel &channel, const QString &piece);
    // The end of a modem or web pass that reached the end of its list.
    bool passComplete(const QString &caption);
    // Whether the sending window is closed now; a pass that stops for it is
    // marked (m_hoursStopped).
    [[nodiscard]] bool outsideSendHours() const;
    // Waits for the sending window to open. True when it is open; false when
    // the pause flag or shutdown ended the wait (the flag is then set).
    bool waitForSendHours();

    void runList(ListBatch *batch, const QString &caption);
    // The texts of a personalised batch checked and taken (the refusal or
    // the operator's No: false, nothing sent).
    [[nodiscard]] bool preparePersonal(const BatchSnapshot &snapshot);
    // The pass of a personalised batch over the list: each number, or each
    // run of numbers with the same text, gets its own text whole.
    bool sendPersonalToList(SendChannel *channel);
    // The pieces of text through channel to numbers, one after the other.
    [[nodiscard]] SendResult sendWhole(SendChannel *channel, const QString &numbers, const QString &text);
    void runPieces();
    // The piece at the start of left on a channel as it is set now.
    [[nodiscard]] QStringView nextPiece(QStringView left, BatchChannel channel) const;
    void cutNextPiece();
    // The pieces text is cut into on a channel as it is set now (a REST or
    // database batch takes the text whole).
    [[nodiscard]] int pieceCount(const QString &text, BatchChannel channel, bool rest) const;
    void flushProgress();
    void setState(BatchState state);
    void enterPaused(const QString &reason);
    void notAvailable(const QString &caption);
    // A pass that stopped short: the progress shows the lines handed over.
    void reportStoppedAt();
    // The screen line of a pause for a breakdown of a modem or web pass.
    [[nodiscard]] QString pauseLine(const QString &caption, int firstLine, int lastLine,
                                    const SendResult &result) const;
    void audit(const QString &caption, const QString &numbers, const SendResult &result);
    // How a failed number or group is named on screen.
    [[nodiscard]] QString screenName(const QString &numbers) const;

    BatchRoutes m_routes;
    BatchObserver *m_observer;
    RunLogSink m_runLog;

    std::atomic<bool> m_isStop{false};
    std::atomic<bool> m_shutdown{false};
    BatchState m_state = BatchState::Idle;

    // The batch as handed over by Send.
    QStringList m_lines;
    QString m_text;
    PersonalTexts m_personal; // empty: one text to every number
    BatchChannel m_channel = BatchChannel::Modem;
    int m_groupSize = kWebGroupSize;
    bool m_autoMode = false;

    // The sending window of the batch (read at Send).
    std::function<QString()> m_sendHoursSource;
    SendHours m_sendHours;
    WallClock *m_clock;
    mutable qint64 m_hoursOpenUntil = 0; // epoch ms: the window is open before this
    mutable bool m_hoursStopped = false; // a pass stopped because the window closed

    // Position in the batch.
    int m_sendNum = 0;
    int m_sendSuccNum = 0;
    int m_sendMaybeNum = 0; // lines of the pass handed over without an answer
    QString m_subSMS;
    QString m_remaining;
    bool m_pieceComplete = true; // no piece in hand: the next one is cut from m_remaining
    bool m_passCompleted = false;
    QString m_faultReason;
    // The caption of the pass that runs or ran last, for its screen lines.
    QString m_passCaption;
    // The pass left unfinished (paused, or stopped for good at shutdown), or empty.
    QString m_stoppedCaption;
    int m_stoppedLine = 0;
    int m_groupEnd = 0;     // last line (from 1) of the web group being sent
    int m_pieceIndex = 0;   // the piece in hand (from 1)
    int m_stoppedPiece = 0; // the piece of the interruption, 0 when the batch has one piece
    QString m_stoppedCounts;
    QString m_pauseLine;   // what the pause of a breakdown shows, built where it broke down
    bool m_inList = false; // a list loop runs
    // The resumable list loop (REST) of a paused batch, or nullptr.
    ListBatch *m_listBatch = nullptr;
    QString m_listCaption;

    // Records of the batch.
    QString m_recordsFolder;
    bool m_reportWhenStopped = true;
    bool m_holdCompletedJournal = false;
    std::unique_ptr<JournalWriter> m_journal;
    bool m_journalRest = false; // the batch goes to the REST loop
    mutable QString m_lastReport;
    mutable QString m_lastReportError;
    mutable std::future<ReportDone> m_reportTask;
    quint64 m_reportSerial = 0; // which task a waker call is for
    // Lives on the engine's thread: the background report posts its end here.
    std::unique_ptr<QObject> m_reportWaker;
    mutable QString m_lastJournal; // the journal of the batch that ended last
    QList<ReportColumn> m_reportColumns;
    PassFailures m_failures;
    int m_handOverFirst = 0, m_handOverLast = 0; // the lines in hand (from 1)
    std::map<int, int> m_openHandOvers;          // first -> last line of the handings over in hand
    std::set<int> m_settled;                     // lines past sendNum with their outcome (see settled())
    OptOutSource m_optOutSource;
    std::set<int> m_optedOut; // lines (from 1) whose numbers are on the opt-out list

    // Coalesced progress of the current pass.
    std::chrono::steady_clock::time_point m_lastProgressAt;
    bool m_progressReported = false;
    bool m_progressPending = false;
    int m_progressLine = 0;
    int m_progressCount = 0;
};
