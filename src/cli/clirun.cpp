#include "clirun.h"
#include "clioptout.h"

#include "batch/batchengine.h"
#include "batch/jsontext.h"
#include "batch/messagetext.h"
#include "batch/recipientlist.h"
#include "batch/scheduledstart.h"
#include "batch/sender.h"
#include "batch/senderthread.h"
#include "batch/smsfile.h"
#include "cipher/storedvaluekey.h"
#include "gateway/gatewayinstall.h"
#include "gateway/gatewaystartup.h"
#include "inbox/replyinstall.h"
#include "journal/batchrecords.h"
#include "modem/deliveryboard.h"
#include "modem/longsms.h"
#include "modem/modeminstall.h"
#include "numbers/numberfile.h"
#include "numbers/numberimport.h"
#include "platform/batchlock.h"
#include "platform/callifalive.h"
#include "platform/messagebox.h"
#include "platform/options.h"
#include "platform/programfolder.h"
#include "platform/pumpwait.h"
#include "platform/secrets.h"
#include "platform/textinput.h"
#include "platform/wallclock.h"
#include "rest/restinstall.h"
#include "runlog/log4qelunt.h"
#include "settings/settingsstore.h"
#include "settings/storedchannel.h"
#include "stopsignals.h"
#include "websvc/webinstall.h"
#include "websvc/webreplies.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

const QString kFailedMarker = QStringLiteral("发送失败:");

// A blank line of a numbers file is a gap in a list, not a recipient.
bool isBlankLine(const QString &line)
{
    return line.trimmed().isEmpty();
}

// Spreadsheets and CSV files go through the number importer; any other file
// is read as the number box takes a paste (one or more numbers a line, ";"
// joins), where ";" never separates columns.
bool isTableFile(const QString &path)
{
    return NumberTextLayoutOf(path) == NumberTextLayout::Table || IsSpreadsheetFile(path);
}

const QString kStdinName = QStringLiteral("(标准输入)");

// A file named on the command line as messages name it: its name without
// folder, or "(标准输入)" for "-".
QString shownName(const QString &path)
{
    return path == u"-" ? kStdinName : QFileInfo(path).fileName();
}

} // namespace

struct CliRun::Inputs
{
    QStringList lines;
    QString text; // CR LF line breaks
    // The sheet's columns, for a text with placeholders ("{姓名}").
    std::shared_ptr<const SheetFields> fields;
};

CliRun::CliRun(CliArguments arguments, Options &options, CliConsole console)
    : m_args(std::move(arguments)),
      m_options(options),
      m_console(std::move(console)),
      m_meter([this](const QString &text) { m_console.err(MaskSecrets(text)); }, m_console.errIsTerminal)
{
    m_meter.setEnabled(!m_args.quiet);
}

CliRun::~CliRun()
{
    (void)SetMessageBoxHandler({});
}

QString CliRun::windowSettingsPath()
{
    if (QFileInfo::exists(SettingsStore::kFileName))
        return SettingsStore::kFileName;
    return ProgramFile(SettingsStore::kFileName);
}

QString CliRun::failureLine(const QString &numbers, const QString &reason)
{
    // "可能已发送(<why>)": the request went out and no answer came.
    const QString maybe = SendResult::MaybeSentReason({});
    if (reason.startsWith(maybe)) {
        QString why = reason.mid(maybe.size());
        if (why.startsWith(u'(') && why.endsWith(u')'))
            why = why.mid(1, why.size() - 2);
        return numbers + QStringLiteral(" 可能已发送: ") + (why.isEmpty() ? QStringLiteral("没有收到回答") : why);
    }
    return numbers + QStringLiteral(" 发送失败: ") + reason;
}

std::optional<std::pair<QString, QString>> CliRun::numberOutcome(QString line)
{
    // "<numbers>发送失败:<reason>", or "<numbers>可能已发送(<why>)" for a
    // request that went out without an answer.
    qsizetype at = line.indexOf(kFailedMarker);
    qsizetype markerSize = kFailedMarker.size();
    if (at < 0) {
        at = line.indexOf(SendResult::MaybeSentReason({}));
        markerSize = 0;
    }
    if (at < 0)
        return std::nullopt;
    QString numbers = line.left(at);
    QString reason = line.mid(at + markerSize);
    // The window's pause line: "<caption>: <numbers>发送失败:<reason>,已暂停,按“继续”..."
    const qsizetype caption = numbers.indexOf(QStringLiteral(": "));
    if (caption >= 0)
        numbers = numbers.mid(caption + 2);
    const qsizetype paused = reason.indexOf(QStringLiteral(",已暂停"));
    if (paused >= 0)
        reason.truncate(paused);
    // "<numbers>发送失败(<caption>):<reason>" of a message box.
    if (numbers.isEmpty() || numbers.contains(u' '))
        return std::nullopt;
    // A pause line that names lines ("第2行可能已发送(…)"): the pause reason
    // names the number itself.
    if (markerSize == 0 && numbers.trimmed().startsWith(u'第'))
        return std::nullopt;
    return std::pair{numbers.trimmed(), reason};
}

void CliRun::report(const QString &text)
{
    m_lastReported = text;
    m_meter.printLine(text);
}

int CliRun::badInput(const QString &message)
{
    report(message);
    if (m_error.isEmpty())
        m_error = message;
    return int(CliExit::BadInput);
}

bool CliRun::importNumbers(QStringList &lines, std::shared_ptr<const SheetFields> &fields)
{
    // Every file of numbers is read as the window's import reads it: numbers
    // trimmed, a header and whatever is no number left out and named.
    const QString &path = m_args.numbersPath;
    const QString name = shownName(path);
    const bool table = !m_args.column.isEmpty() || (path != u"-" && isTableFile(path));
    NumberFileResult file;
    if (path == u"-") {
        const TextInput piped = ReadTextInput(path);
        if (!piped.ok) {
            report(piped.notText ? NotTextFileMessage(name) : piped.error);
            return false;
        }
        file = ReadNumberTextOf(piped.text, table ? NumberTextLayout::Table : NumberTextLayout::Lines);
    } else {
        const QFileInfo info(path);
        const QString shown = QDir::toNativeSeparators(path);
        if (!info.exists() || info.isDir()) {
            report(QStringLiteral("无法读取文件 %1: %2")
                       .arg(shown, info.isDir() ? QStringLiteral("这是一个文件夹") : QStringLiteral("文件不存在")));
            return false;
        }
        file = ReadNumberFile(path);
    }
    if (!file.ok) {
        report(FailedRead(name, file).error);
        return false;
    }
    int column = 0;
    if (table) {
        const ColumnPick pick = PickNumberColumn(file.sheet, m_args.column);
        if (!pick.ok) {
            report(FailedImport(name, pick.error).error);
            return false;
        }
        column = pick.column;
    }
    const NumberImport imported = ImportFromSheet(file.sheet, column, name);
    if (imported.ok && !m_args.quiet)
        report(imported.logLine());
    // What the import left out is named even when progress is not shown.
    for (const QString &line : SkippedLines(imported.skipped, imported.skippedText))
        report(line);
    if (!imported.ok && table) {
        report(imported.error);
        return false;
    }
    lines = imported.numbers; // none: refused below as a list without numbers
    if (!imported.fields.isEmpty())
        fields = std::make_shared<const SheetFields>(imported.fields);
    return true;
}

std::optional<CliExit> CliRun::readInputs(Inputs &inputs)
{
    // Whatever the command line leaves out comes from "sms.txt", as the
    // window's automatic mode takes it.
    SmsFileContent smsFile;
    if (m_args.numbersPath.isEmpty() || m_args.textPath.isEmpty()) {
        smsFile = LoadSmsFile(ProgramFolder());
        if (!smsFile.ok) {
            report(smsFile.error);
            return CliExit::BadInput;
        }
        if (!smsFile.found) {
            report(QStringLiteral("没有给出%1, 程序文件夹中也没有 %2")
                       .arg(m_args.numbersPath.isEmpty() ? QStringLiteral(" --numbers") : QStringLiteral(" --text"),
                            QDir::toNativeSeparators(ProgramFile(kSmsFileName))));
            return CliExit::BadInput;
        }
    }

    if (m_args.numbersPath.isEmpty()) {
        inputs.lines = smsFile.recipients();
    } else if (!importNumbers(inputs.lines, inputs.fields)) {
        return CliExit::BadInput;
    }
    SplitRecipientLines(inputs.lines);
    for (QString &line : inputs.lines)
        line = line.trimmed();
    inputs.lines.removeIf(isBlankLine);
    if (inputs.lines.isEmpty()) {
        report(QStringLiteral("没有要发送的号码"));
        return CliExit::BadInput;
    }

    if (m_args.textPath.isEmpty()) {
        inputs.text = smsFile.messageText;
    } else {
        const TextInput text = ReadTextInput(m_args.textPath);
        if (!text.ok) {
            report(text.notText ? QStringLiteral("短信内容文件%1不是文本文件").arg(shownName(m_args.textPath))
                                : text.error);
            return CliExit::BadInput;
        }
        QString t = text.text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // The line break that ends a text file is not part of the message.
        while (t.endsWith(u'\n'))
            t.chop(1);
        inputs.text = ToCrLfText(t);
    }
    if (IsBlankMessageText(inputs.text)) {
        report(kEmptyTextMessage);
        return CliExit::BadInput;
    }
    if (inputs.fields) {
        // A text that names the sheet's columns: every number must have its
        // values, or nothing is sent (no one is here to say send anyway).
        const PersonalCheck check =
            CheckPersonalTexts(inputs.text, inputs.lines, inputs.fields, IsJsonObjectText(inputs.text));
        if (!check.error.isEmpty() || !check.emptyCells.isEmpty()) {
            report(check.error.isEmpty() ? check.emptyCells : check.error);
            return CliExit::BadInput;
        }
        if (!check.personalised)
            inputs.fields.reset();
    }
    return std::nullopt;
}

void CliRun::waitForSender(const std::function<void()> &job)
{
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    bool done = false;
    m_sender->post([job, waiting, &done] {
        job();
        CallIfAlive(waiting, [&done](QEventLoop &loop) {
            done = true;
            loop.quit();
        });
    });
    while (!done)
        loop.exec();
}

void CliRun::onStopSignal()
{
    if (m_stopRequested) {
        if (m_abandoned)
            return;
        // The second one: nothing more is waited for. A request on its way
        // ends now; its numbers may have been sent and are recorded so.
        m_abandoned = true;
        report(QStringLiteral("再次收到停止信号: 立即停止, 正在发送的号码记为可能已发送"));
        AbortWaits();
        return;
    }
    m_stopRequested = true;
    if (!m_sender) {
        report(QStringLiteral("收到停止信号: 没有发送任何短信"));
        return;
    }
    report(QStringLiteral("收到停止信号: 当前号码发送完毕后停止 (再次收到停止信号时立即停止)"));
    m_sender->requestStop();
}

void CliRun::onLogLine(const QString &line)
{
    // Lines of the on-screen log that report a failed number or group
    // ("<numbers>发送失败:<reason>"); a reason may run over several lines.
    // Notices of the batch's records: where the report is, a journal that
    // cannot be written.
    if (line.startsWith(QStringLiteral("发送报告:"))) {
        if (!m_args.quiet)
            report(line);
        return;
    }
    if (SendHours::isWaitLine(line)) {
        report(line); // the batch waits for the sending window, maybe for hours
        return;
    }
    if (line.startsWith(QStringLiteral("发送记录")) || line.startsWith(QStringLiteral("无法继续上次的发送")) ||
        line.startsWith(QStringLiteral("无法写入发送记录")) || line.startsWith(QStringLiteral("发送报告没有写成"))) {
        if (!m_noticesShown.contains(line))
            report(line);
        m_noticesShown << line;
        return;
    }
    const QStringList parts = line.split(u'\n');
    bool inFailure = false;
    for (const QString &part : parts) {
        const auto outcome = numberOutcome(part);
        if (!outcome) {
            if (inFailure && !part.isEmpty())
                report(QStringLiteral("    ") + part);
            continue;
        }
        inFailure = true;
        reportNumber(outcome->first, outcome->second);
    }
}

void CliRun::reportNumber(const QString &numbers, const QString &reason)
{
    m_told.reasonSaid(reason);
    // One line a number (or web group), however many places tell it.
    if (m_told.firstTime(numbers))
        report(failureLine(numbers, reason));
}

int CliRun::exec()
{
    if (m_args.help) {
        m_console.out(CliUsage());
        return int(CliExit::AllSent);
    }
    if (m_args.version) {
        m_console.out(QStringLiteral("sms-send " SMS_VERSION_TEXT "\n"));
        return int(CliExit::AllSent);
    }
    if (m_args.optOutAdd || m_args.optOutList)
        return RunOptOutCommand(m_args, m_console, m_options, ProgramFolder());
    StopSignals stops;
    m_stops = &stops;
    connect(&stops, &StopSignals::stopRequested, this, &CliRun::onStopSignal);
    m_meter.setWidth(m_console.terminalWidth());
    connect(&stops, &StopSignals::terminalResized, this, [this] { m_meter.setWidth(m_console.terminalWidth()); });
    const int status = run();
    m_stops = nullptr;
    // Every run gives its object with --json, also one that sent nothing.
    if (!m_summaryPrinted)
        printSummary(CliExit(status));
    return status;
}

bool CliRun::stopArrived()
{
    if (m_stops)
        m_stops->poll();
    return m_stopRequested;
}

QString CliRun::reportTargetProblem() const
{
    if (m_args.reportPath.isEmpty())
        return {};
    // The copy is written beside the report and renamed over it: both must be possible.
    const QFileInfo target(QFileInfo(m_args.reportPath).absoluteFilePath());
    QString why;
    if (target.isDir())
        why = QStringLiteral("这是一个文件夹");
    else if (!target.dir().exists())
        why = QStringLiteral("文件夹 %1 不存在").arg(QDir::toNativeSeparators(target.absolutePath()));
    if (why.isEmpty()) {
        QFile probe(target.absoluteFilePath() + QStringLiteral(".part"));
        const bool existed = probe.exists();
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
            why = probe.errorString();
        else if (!existed)
            probe.remove();
    }
    if (why.isEmpty() && target.exists() && !target.isWritable() && !QFileInfo(target.absolutePath()).isWritable())
        why = QStringLiteral("没有写入权限");
    if (why.isEmpty())
        return {};
    return QStringLiteral("无法写入发送报告 %1: %2").arg(QDir::toNativeSeparators(m_args.reportPath), why);
}

int CliRun::run()
{

    bool forceRest = false;
    std::optional<BatchChannel> forced;
    if (!m_args.channel.isEmpty()) {
        forceRest = m_args.channel.compare(QStringLiteral("rest"), Qt::CaseInsensitive) == 0;
        if (!forceRest) {
            forced = BatchChannelFromName(m_args.channel);
            if (!forced)
                return badInput(
                    QStringLiteral("未知的发送通道“%1”(可用: modem, web1, web2, database, rest)").arg(m_args.channel));
        }
    }

    // A start time or a sending window that cannot be read is told now, not
    // when the batch would have started.
    std::optional<QDateTime> startAt;
    if (!m_args.at.isEmpty()) {
        QString why;
        startAt = ParseStartTime(m_args.at, WallClock::system().now(), &why);
        if (!startAt)
            return badInput(why);
    }
    const QString sendHours = m_options.value(Option::SendHours);
    if (QString why; !SendHours::parse(sendHours, &why))
        return badInput(why);

    // Told on standard error: before the batch at once; during it only what
    // the failure lines do not already say, at the end.
    (void)SetMessageBoxHandler([this](const QString &text, const QString &, int flags) {
        if (m_batchRunning)
            m_told.boxRaised(text);
        else
            report(text);
        switch (flags & 0x0F) {
        case mb::YesNo:
            return mb::IdNo;
        case mb::YesNoCancel:
            return mb::IdCancel;
        default:
            return mb::IdOk;
        }
    });

    const QString folder = ProgramFolder();
    BatchLock lock(folder);
    QString lockProblem;
    if (!lock.tryLock(&lockProblem))
        return badInput(lockProblem);
    const QDateTime startedAt = QDateTime::currentDateTime();

    // The records of earlier batches: old ones go; one that ended (or has
    // every outcome) without its report or finished name gets them, as at
    // the window's start; an unfinished one is continued, ended, or stands
    // in the way of a new batch.
    (void)RemoveOldRecords(folder, m_options.intValue(Option::KeepJournalDays));
    (void)SettleCompletedJournals(folder);
    const std::optional<UnfinishedJournal> unfinished = FindUnfinishedJournal(folder);
    if (m_args.discard) {
        if (const QString problem = reportTargetProblem(); !problem.isEmpty())
            return badInput(problem);
        return discardUnfinished(unfinished);
    }
    if (m_args.resume && !unfinished)
        return badInput(QStringLiteral("程序文件夹中没有需要继续的批次"));
    if (!m_args.resume && unfinished)
        return badInput(QStringLiteral("上次发送没有完成:已发送%1个号码,还有%2个号码没有发送。"
                                       "用 --resume 继续发送, 或用 --discard 结束它")
                            .arg(unfinished->sentCount)
                            .arg(unfinished->remainingCount));
    if (const QString problem = reportTargetProblem(); !problem.isEmpty())
        return badInput(problem);

    BatchSnapshot snapshot;
    WindowSettings settings = WindowSettings::defaults(m_options);
    (void)SettingsStore(StoredValueKey(m_options), windowSettingsPath()).restore(settings);
    StoredChannel stored = StoredChannelOf(settings);
    bool rest = false;
    int lineCount = 0;
    // What the command line describes, a new batch or the unfinished one
    // named again (the same command run with --resume).
    Inputs inputs;
    if (!unfinished || m_args.describesBatch()) {
        if (stopArrived())
            return int(finish(CliExit::Stopped));
        StopSignals::setReadingInput(true);
        const std::optional<CliExit> bad = readInputs(inputs);
        StopSignals::setReadingInput(false);
        // A stop while the input was read: its end was cut short, nothing more is looked at.
        if (stopArrived())
            return int(finish(CliExit::Stopped));
        if (bad)
            return int(*bad);
        if (forced)
            stored.channel = *forced;
        rest = IsJsonObjectText(inputs.text);
        if (forceRest && !rest)
            return badInput(QStringLiteral("岚朵短信的内容必须是模板 JSON 对象"));
    }
    if (unfinished && m_args.describesBatch()) {
        const QString source = m_args.numbersPath.isEmpty() ? kSmsFileName
                               : m_args.numbersPath == u"-" ? QStringLiteral("标准输入")
                                                            : m_args.numbersPath;
        const QString difference = UnfinishedBatchDifference(
            *unfinished, JournalChannelOf(stored.channel, rest),
            rest ? kRestChannelCaption : BatchChannelCaption(stored.channel), inputs.lines, source, inputs.text);
        if (!difference.isEmpty())
            return badInput(difference + QStringLiteral("。用 sms-send --resume 继续那个批次, 或用 --discard 结束它"));
    }
    if (unfinished) {
        // The rest of that batch on its own channel, with its own list and text.
        snapshot = ResumeSnapshot(*unfinished, true);
        rest = unfinished->header.channel == JournalChannel::Rest;
        stored.channel = snapshot.channel;
        stored.groupSize = snapshot.groupSize;
        m_tally.caption = unfinished->header.caption;
        lineCount = int(std::count_if(unfinished->header.lines.cbegin(), unfinished->header.lines.cend(),
                                      [](const QString &line) { return !line.isEmpty(); }));
        m_tally.notSent = unfinished->remainingCount;
        if (!m_args.quiet)
            report(QStringLiteral("继续上次的发送:已发送%1个号码,还有%2个号码没有发送")
                       .arg(unfinished->sentCount)
                       .arg(unfinished->remainingCount));
    } else {
        m_tally.caption = rest ? kRestChannelCaption : BatchChannelCaption(stored.channel);
        lineCount = int(inputs.lines.size());
        // Until the batch has run, every number counts as not sent.
        m_tally.notSent = lineCount;
        snapshot.lines = inputs.lines;
        snapshot.text = inputs.text;
        snapshot.channel = stored.channel;
        snapshot.groupSize = stored.groupSize;
        snapshot.fields = inputs.fields;
        // No summary panel to wait for, as in the window's automatic mode.
        snapshot.autoMode = true;
    }
    if (!rest && stored.channel == BatchChannel::Modem && !stored.port.problem().isEmpty())
        return badInput(QStringLiteral("短信猫端口设置有误: ") + stored.port.problem());

    if (startAt) {
        // The channel is set up when the time has come (a login, a database
        // connection would not last the wait); a stop signal meanwhile ends
        // the run with nothing sent.
        report(QStringLiteral("已安排在%1发送%2个号码,等待中(按 Ctrl+C 取消)")
                   .arg(StartTimeText(*startAt))
                   .arg(unfinished ? unfinished->remainingCount
                                   : int(std::count_if(snapshot.lines.cbegin(), snapshot.lines.cend(),
                                                       [](const QString &line) { return !line.isEmpty(); }))));
        if (!WallClock::system().waitUntil(*startAt, [this] { return stopArrived(); }) || stopArrived())
            return int(finish(CliExit::Stopped));
    }

    SenderThread sender(&WriteRunLog);
    m_sender = &sender;
    // A run-log entry that cannot be written (a full disk) is told once.
    SetRunLogFailureNotice([this](const QString &text) {
        QMetaObject::invokeMethod(
            this, [this, text] { report(text); }, Qt::QueuedConnection);
    });
    const auto noNotice = qScopeGuard([] { SetRunLogFailureNotice({}); });
    if (stopArrived())
        return int(finish(CliExit::Stopped));

    // Every channel, as the window installs them; the batch uses one.
    ModemControl *modem = InstallModem(sender, m_options, &WriteRunLog);
    DeliveryBoard *deliveries = InstallLongSmsAndReports(sender, modem, m_options, &WriteRunLog);
    (void)InstallModemReplies(sender, modem, m_options, &WriteRunLog, folder);
    InstallOptOut(sender, m_options, &WriteRunLog, folder);
    DatabaseBatch *database = InstallGatewayChannel(sender, GatewayConfig::fromOptions(m_options));
    (void)InstallRestChannel(sender, m_options);
    const WebServiceSettings webSettings = WebServiceSettings::fromOptions(m_options);
    const WebChannels web = InstallWebChannels(sender, webSettings);

    connect(&sender, &SenderThread::passStarted, this,
            [this](int lineCount) { m_meter.passStarted(m_tally.caption, lineCount); });
    connect(&sender, &SenderThread::progress, this,
            [this](int lineNumber, int lineCount) { m_meter.progress(lineNumber, lineCount); });
    connect(&sender, &SenderThread::logLine, this, &CliRun::onLogLine);
    connect(&sender, &SenderThread::batchComplete, this, [this] { m_complete = true; });
    connect(&sender, &SenderThread::batchPaused, this, [this](const QString &reason) {
        m_paused = true;
        m_pauseReason = reason;
    });

    // What the window does when the channel is applied and shown.
    bool loggedIn = false;
    if (!rest) {
        switch (stored.channel) {
        case BatchChannel::Modem: {
            const PortSettings port = stored.port;
            modem->setStatusReport(stored.statusReport);
            sender.post([modem, port] { modem->applyPortSettings(port); });
            break;
        }
        case BatchChannel::Web2:
            web.web2->setAccount(stored.webAccount);
            break;
        case BatchChannel::Web1: {
            int loginId = 0;
            WebChannel1 *web1 = web.web1;
            const WebAccount account = stored.webAccount;
            waitForSender([web1, account, &loginId] {
                web1->WebLogin(account.user, account.password);
                loginId = web1->loginId();
            });
            // The service's own rule: any id it does not name as a refusal is
            // a session. A refusal is a matter of the settings; no session at
            // all (no answer, busy, a fault) is the channel being down.
            loggedIn = loginId != 0 && !LoginRefusalText(loginId);
            if (!loggedIn) {
                report(QStringLiteral("上网通道1登录失败, 没有发送任何短信"));
                return int(finish(loginId != 0 ? CliExit::BadInput : CliExit::BrokeDown));
            }
            break;
        }
        case BatchChannel::Database: {
            const MobileInfo info = ReadMobileInfo(StoredValueKey(m_options));
            SetRowValuesFrom(*database, info);
            bool connected = false;
            QString reason;
            const GatewayLogin login = GatewayLoginOf(info);
            waitForSender([database, login, &connected, &reason] { connected = database->connect(login, &reason); });
            if (!connected) {
                report(QStringLiteral("数据库通道: 连接失败: ") + reason);
                return int(finish(CliExit::BrokeDown));
            }
            break;
        }
        }
    }
    if (m_stopRequested) {
        if (loggedIn)
            waitForSender([web1 = web.web1] { web1->WebLogout(); });
        return int(finish(CliExit::Stopped));
    }

    // The journal and the report of the batch, as for the window.
    // A stopped batch is resumed or discarded later, which writes its report;
    // the stop itself is not held up by it unless --report asks for it now.
    sender.withSender([folder, reportNow = !m_args.reportPath.isEmpty(), sendHours](Sender &s) {
        s.engine().setRecordsFolder(folder);
        s.engine().setReportWhenStopped(reportNow);
        s.engine().setSendHoursSource([sendHours] { return sendHours; });
    });
    m_batchRunning = true;
    if (!sender.start(snapshot))
        return badInput(QStringLiteral("批次无法开始"));
    // Queued behind the batch: runs when it has returned, complete or not.
    BatchState state = BatchState::Idle;
    bool engineStopped = false;
    int position = 0;
    int linesInPass = lineCount;
    int optedOut = 0;
    sender.withSender([this, &state, &engineStopped, &position, &linesInPass, &optedOut](Sender &s) {
        state = s.engine().state();
        optedOut = s.engine().optedOutCount();
        engineStopped = s.engine().pauseFlag();
        position = s.engine().sendNum();
        linesInPass = int(s.engine().lines().size());
        m_report = s.engine().lastReport();
        m_reportError = s.engine().lastReportError();
        // Each number once over every piece of the text: one that failed any
        // piece failed, one that may have got any piece may have been sent.
        const PassFailures &failures = s.engine().lastPassFailures();
        m_tally.failed = int(failures.failedCount());
        m_tally.maybeSent = int(failures.maybeSentCount());
    });
    waitForSender([] {});
    m_batchRunning = false;
    m_meter.finish(position);
    // Delivery reports the frames asked for are read until they are in or
    // the wait is up (a stop signal ends it); the report then has its final
    // "送达" values.
    if (m_complete && !m_stopRequested && deliveries->listening()) {
        report(DeliveryBoard::waitLine(LongSmsSettings::fromOptions(m_options).deliveryWaitMinutes));
        QEventLoop wait;
        connect(deliveries, &DeliveryBoard::waitEnded, &wait, &QEventLoop::quit);
        connect(m_stops, &StopSignals::stopRequested, &wait, &QEventLoop::quit);
        wait.exec();
    }

    // Lines of the last pass not handed over yet have not got the whole text.
    // Numbers on the opt-out list are never sent: "没有发送" counts them.
    m_tally.notSent = m_complete ? optedOut : std::clamp(linesInPass - position, 0, lineCount);
    m_tally.optedOut = optedOut;
    m_tally.sent = std::max(0, lineCount - m_tally.notSent - m_tally.failed - m_tally.maybeSent);
    // The journal knows better, over every run of a resumed batch (a new
    // one's whole story is in the engine: its list is not read back).
    const BatchNumbers recorded = unfinished ? LastBatchNumbers(folder) : BatchNumbers{};
    if (!recorded.journalPath.isEmpty() && QFileInfo(recorded.journalPath).lastModified() >= startedAt.addSecs(-1)) {
        m_tally.sent = int(recorded.sent.size());
        m_tally.failed = int(recorded.failed.size());
        m_tally.maybeSent = int(recorded.maybeSent.size());
        m_tally.notSent = int(recorded.notSent.size());
    }

    saveReport();

    CliExit status = CliExit::BadInput;
    if (m_complete && !m_reportError.isEmpty()) {
        // The numbers went out; a script must not send them again, and must
        // know that the report is not there yet (the next start writes it).
        status = CliExit::SentWithoutReport;
        report(QStringLiteral("已发送, 但发送报告没有写成"));
    } else if (m_complete) {
        status = m_tally.failed + m_tally.maybeSent > 0 ? CliExit::SomeFailed : CliExit::AllSent;
    } else if (m_stopRequested)
        status = CliExit::Stopped;
    else if (state == BatchState::Paused || engineStopped)
        status = CliExit::BrokeDown;
    if (!m_pauseReason.isEmpty()) {
        if (const auto outcome = numberOutcome(m_pauseReason))
            reportNumber(outcome->first, outcome->second);
        else if (!m_noticesShown.contains(m_pauseReason))
            report(m_pauseReason);
        m_error = m_pauseReason;
    }
    if (loggedIn)
        waitForSender([web1 = web.web1] { web1->WebLogout(); });
    return int(finish(status));
}

int CliRun::discardUnfinished(const std::optional<UnfinishedJournal> &unfinished)
{
    if (!unfinished) {
        report(QStringLiteral("程序文件夹中没有未完成的批次"));
        return int(CliExit::AllSent);
    }
    QString error;
    m_report = EndUnfinishedJournal(*unfinished, ProgramFolder(), &error);
    if (m_report.isEmpty())
        return badInput(QStringLiteral("无法结束上次的批次: ") + error);
    report(QStringLiteral("已结束上次的批次(还有%1个号码没有发送), 发送报告:%2")
               .arg(unfinished->remainingCount)
               .arg(QDir::toNativeSeparators(m_report)));
    saveReport();
    return int(CliExit::AllSent);
}

void CliRun::saveReport()
{
    if (m_args.reportPath.isEmpty())
        return;
    if (m_report.isEmpty()) {
        report(QStringLiteral("没有发送报告可以保存到 ") + QDir::toNativeSeparators(m_args.reportPath));
        return;
    }
    const QString target = QFileInfo(m_args.reportPath).absoluteFilePath();
    if (QFileInfo(target) == QFileInfo(m_report))
        return;
    // Replaced whole: a copy beside it first, then renamed over the old one.
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    QFile source(m_report);
    if (!source.copy(part) || (QFile::exists(target) && !QFile::remove(target)) || !QFile::rename(part, target)) {
        QFile::remove(part);
        report(QStringLiteral("无法保存发送报告到 %1: %2")
                   .arg(QDir::toNativeSeparators(m_args.reportPath), source.errorString()));
        return;
    }
    m_report = target;
}

CliExit CliRun::finish(CliExit status)
{
    if (m_sender) {
        // Stops what still runs before its next number, records where an
        // unfinished batch stopped, releases the port and the connections.
        m_sender->shutdown();
        m_sender = nullptr;
    }
    // Notices queued from the sender thread (a run-log entry not written).
    QCoreApplication::processEvents();
    // What the channels said that no failure line says already.
    for (const QString &text : m_told.unsaidBoxTexts())
        report(text);
    printSummary(status);
    return status;
}

QString CliRun::summaryText(const CliTally &tally)
{
    return QStringLiteral("已发送%1个号码,失败%2个,可能已发送%3个,没有发送%4个")
               .arg(tally.sent)
               .arg(tally.failed)
               .arg(tally.maybeSent)
               .arg(tally.notSent) +
           BatchEngine::optedOutText(tally.optedOut);
}

void CliRun::printSummary(CliExit status)
{
    m_summaryPrinted = true;
    if (m_args.json) {
        QString error;
        switch (status) {
        case CliExit::AllSent:
        case CliExit::SomeFailed:
            break;
        case CliExit::Stopped:
            error = QStringLiteral("收到停止信号");
            break;
        default:
            error = m_error.isEmpty() ? m_lastReported : m_error;
            break;
        }
        auto textOrNull = [](const QString &text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
        QJsonObject o;
        o.insert(QStringLiteral("status"), int(status));
        o.insert(QStringLiteral("error"), textOrNull(error));
        o.insert(QStringLiteral("channel"), textOrNull(m_tally.caption));
        o.insert(QStringLiteral("sent"), m_tally.sent);
        o.insert(QStringLiteral("failed"), m_tally.failed);
        o.insert(QStringLiteral("maybe_sent"), m_tally.maybeSent);
        o.insert(QStringLiteral("not_sent"), m_tally.notSent);
        o.insert(QStringLiteral("opted_out"), m_tally.optedOut);
        o.insert(QStringLiteral("report"), textOrNull(QDir::toNativeSeparators(m_report)));
        m_console.out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + u'\n');
        return;
    }
    if (m_tally.caption.isEmpty())
        return;
    m_console.out(m_tally.caption + QStringLiteral(": ") + summaryText(m_tally) + u'\n');
}
