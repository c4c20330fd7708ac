#pragma once

#include "cliarguments.h"
#include "progressmeter.h"
#include "toldfailures.h"

#include "batch/batchsnapshot.h"
#include "batch/sendchannel.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Options;
struct SheetFields;
class SenderThread;
class StopSignals;
struct UnfinishedJournal;

// Exit status of sms-send, for scripts and timers.
enum class CliExit : int {
    AllSent = 0,           // every number sent
    SomeFailed = 1,        // the batch is complete, some numbers failed
    BrokeDown = 2,         // the batch stopped on a channel breakdown
    BadInput = 3,          // bad input or settings, nothing sent
    SentWithoutReport = 4, // sent, but its report (the file, or the summary on standard output) was not written;
                           // the next start writes a missing report file
    Stopped = 130,         // SIGINT, SIGTERM or SIGHUP: stopped before the next number
};

// Where sms-send writes: standard output and standard error (UTF-8).
struct CliConsole
{
    std::function<void(const QString &)> out;
    std::function<void(const QString &)> err;
    bool errIsTerminal = false;
    // The width of the terminal standard error shows, 0 when unknown.
    std::function<int()> terminalWidth = [] { return 0; };
};

// What the counts of a batch came to.
struct CliTally
{
    QString caption; // the channel's caption, "短信猫", ...
    int sent = 0;
    int failed = 0;    // answered with a failure, blank lines not included
    int maybeSent = 0; // went out without an answer: never sent again automatically
    int notSent = 0;   // never handed to the channel
    int optedOut = 0;  // of those, the numbers on the opt-out list
};

// One run of sms-send, from the command line to the exit status: the same
// program folder, settings files and channels as the window, a batch on the
// sender thread, progress and failures on standard error, the summary on
// standard output. The program folder must be prepared and the options
// applied before (main does both).
class CliRun : public QObject
{
    Q_OBJECT
public:
    CliRun(CliArguments arguments, Options &options, CliConsole console);
    ~CliRun() override;

    [[nodiscard]] int exec();

    // The file the window keeps its settings in: "ZAZARAD1.Ini" in the
    // working directory as the window has it, else the one in the program
    // folder (where the desktop entry starts the window).
    [[nodiscard]] static QString windowSettingsPath();
    // A number's line for standard error: "13900000002 发送失败: <reason>",
    // or "13900000002 可能已发送: <why>" for a reason "可能已发送(<why>)".
    [[nodiscard]] static QString failureLine(const QString &numbers, const QString &reason);
    // "已发送98个号码,失败1个,可能已发送1个,没有发送900个"
    [[nodiscard]] static QString summaryText(const CliTally &tally);
    // The numbers and the reason of a line of the window's log, pause reason
    // or message box that tells a number's failure ("<numbers>发送失败:<reason>",
    // also after "<caption>: " and before ",已暂停,..."); nothing for any other.
    [[nodiscard]] static std::optional<std::pair<QString, QString>> numberOutcome(QString line);

private:
    struct Inputs;
    [[nodiscard]] int run();
    // Whether a stop signal has come, looking at the ones not delivered yet.
    [[nodiscard]] bool stopArrived();
    // Why --report cannot be written, checked before anything is sent.
    [[nodiscard]] QString reportTargetProblem() const;
    void reportNumber(const QString &numbers, const QString &reason);
    // The numbers of --numbers (a file or standard input); false when the
    // run must end (the reason reported).
    [[nodiscard]] bool importNumbers(QStringList &lines, std::shared_ptr<const SheetFields> &fields);
    [[nodiscard]] std::optional<CliExit> readInputs(Inputs &inputs);
    [[nodiscard]] int badInput(const QString &message);
    void onLogLine(const QString &line);
    void onStopSignal();
    void report(const QString &text);
    // Runs job on the sender thread and waits for it, the event loop
    // running meanwhile (questions the channel asks arrive here).
    void waitForSender(const std::function<void()> &job);
    [[nodiscard]] CliExit finish(CliExit status);
    void printSummary(CliExit status);
    // --discard: ends the unfinished batch of the program folder.
    [[nodiscard]] int discardUnfinished(const std::optional<UnfinishedJournal> &unfinished);
    // --report: the batch's report copied to the file named.
    void saveReport();

    CliArguments m_args;
    Options &m_options;
    CliConsole m_console;
    ProgressMeter m_meter;
    SenderThread *m_sender = nullptr;
    CliTally m_tally;
    StopSignals *m_stops = nullptr;
    bool m_stopRequested = false;
    bool m_abandoned = false; // a second stop signal: nothing more is waited for
    bool m_summaryPrinted = false;
    QString m_error;        // why nothing or not everything was sent, for --json
    QString m_lastReported; // the last line on standard error
    bool m_batchRunning = false;
    bool m_complete = false;
    QString m_pauseReason;
    QString m_report;           // the batch's report (CSV), once written
    QString m_reportError;      // why it could not be written, or empty
    QStringList m_noticesShown; // notices of the records already on standard error
    bool m_paused = false;
    // Failure lines told, and texts of message boxes the channels raised
    // during the batch; those the failure lines do not say are shown at the end.
    ToldFailures m_told;
};
