#pragma once

#include "cliarguments.h"
#include "progressmeter.h"

#include "batch/batchsnapshot.h"
#include "batch/sendchannel.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Options;
class SenderThread;
struct UnfinishedJournal;

// Exit status of sms-send, for scripts and timers.
enum class CliExit : int {
    AllSent = 0,    // every number sent
    SomeFailed = 1, // the batch is complete, some numbers failed
    BrokeDown = 2,  // the batch stopped on a channel breakdown
    BadInput = 3,   // bad input or settings, nothing sent
    Stopped = 130,  // SIGINT or SIGTERM: stopped before the next number
};

// Where sms-send writes: standard output and standard error (UTF-8).
struct CliConsole
{
    std::function<void(const QString &)> out;
    std::function<void(const QString &)> err;
    bool errIsTerminal = false;
};

// What the counts of a batch came to.
struct CliTally
{
    QString caption; // the channel's caption, "短信猫", ...
    int sent = 0;
    int failed = 0;    // answered with a failure, blank lines not included
    int maybeSent = 0; // went out without an answer: never sent again automatically
    int notSent = 0;   // never handed to the channel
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
    // A failure line for standard error: "13900000002 发送失败: <reason>".
    [[nodiscard]] static QString failureLine(const QString &numbers, const QString &reason);

private:
    struct Inputs;
    // The numbers of --numbers (a file or standard input); false when the
    // run must end (the reason reported).
    [[nodiscard]] bool importNumbers(QStringList &lines);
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
    bool m_stopRequested = false;
    bool m_batchRunning = false;
    bool m_complete = false;
    QString m_pauseReason;
    QString m_report; // the batch's report (CSV), once written
    bool m_paused = false;
    // Texts of message boxes the channels raised during the batch; those the
    // failure lines do not already say are shown at the end.
    QStringList m_boxTexts;
    QStringList m_failureReasons;
};
