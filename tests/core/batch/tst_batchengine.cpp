/*
 * Tests BatchEngine by handing it snapshots of a number list and a text, then checking what
 * reaches the fakes. There are two fake channels (modem and the second web channel), two fake list
 * loops (REST and database), a recording observer, and a run-log sink that collects entries into
 * m_runLog. routes() wires all four fakes into each engine, and init() resets every fake and
 * recorder, so counts and call indexes start at zero for each test. Pauses go through flipStop,
 * togglePause and clearStop, often pressed from a fake's call hook or from the observer's
 * summaryShown so they land at an exact point of a pass.
 */
#include "batch/batchengine.h"
#include "fakechannel.h"
#include "messageboxrecorder.h"
#include "platform/pumpwait.h"

#include <QTest>

namespace {

// Every display event as one line, in order.
class RecordingObserver : public BatchObserver
{
public:
    // Events whose order matters (state, pass, summary, hidden, completion, pause, stop flag) go
    // into events. Summaries, screen lines and progress pairs are also kept in their own lists so
    // tests can compare them directly.
    QStringList events;
    QStringList summaries;
    QStringList logLines;
    QList<QPair<int, int>> progressReports;
    int completions = 0;

    void passStarted(int lineCount) override { events << QStringLiteral("pass %1").arg(lineCount); }
    void progress(int lineNumber, int lineCount) override { progressReports.append({lineNumber, lineCount}); }
    void summaryShown(const QString &text) override
    {
        summaries << text;
        events << QStringLiteral("summary ") + text;
    }
    void summaryHidden() override { events << QStringLiteral("hidden"); }
    void batchComplete(bool autoMode) override
    {
        ++completions;
        events << QStringLiteral("complete auto=%1").arg(autoMode);
    }
    void batchPaused(const QString &reason) override { events << QStringLiteral("paused ") + reason; }
    void stateChanged(BatchState state) override
    {
        // The name is picked by int(state), so this table has to follow the order of BatchState's
        // enumerators.
        static const char *names[] = {"Idle", "Running", "Paused"};
        events << QStringLiteral("state ") + QLatin1String(names[int(state)]);
    }
    void stopFlagChanged(bool isStop) override { events << QStringLiteral("stop %1").arg(isStop); }
    void logLine(const QString &line) override { logLines << line; }
    // init() calls this, so each test starts with empty lists and a completion count of zero.
    void clear()
    {
        events.clear();
        summaries.clear();
        logLines.clear();
        progressReports.clear();
        completions = 0;
    }
};

// One run-log entry. The defaulted == lets QCOMPARE match whole lists of entries against a row's
// expected list.
struct RunLogEntry
{
    QString text;
    bool isError;
    bool operator==(const RunLogEntry &) const = default;
};

// A list loop that records what it was handed and completes like the REST loop.
class FakeListBatch : public ListBatch
{
public:
    QStringList texts;
    QStringList linesSeen;
    // Starts at the engine's sendNum, so a run after a pause continues rather than repeats. A
    // blank line advances sendNum without adding a success, and the summary counts it as a
    // failure: three lines with one blank give 2 sent and 1 failed.
    void run(const QString &text, BatchContext &context) override
    {
        texts << text;
        linesSeen = context.lines();
        const int n = int(context.lines().size());
        for (int i = context.sendNum(); i < n; ++i) {
            context.progress(i + 1, n);
            if (!context.lines().at(i).isEmpty())
                context.setSendSuccNum(context.sendSuccNum() + 1);
            context.setSendNum(i + 1);
        }
        context.completePass(BatchEngine::summaryText(context.sendSuccNum(), n - context.sendSuccNum()));
    }
};

// Zero-based indexes in blankIndexes become empty lines. Any other line i is 1390000 followed by
// i+1 padded to four digits, so index 0 gives 13900000001 and index 9 gives 13900000010.
QStringList numbers(int count, const QList<int> &blankIndexes = {})
{
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines << (blankIndexes.contains(i) ? QString()
                                           : QStringLiteral("1390000%1").arg(i + 1, 4, 10, QLatin1Char('0')));
    return lines;
}

QStringList nonBlank(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (!l.isEmpty())
            out << l;
    return out;
}

// groupSize defaults to kWebGroupSize and autoMode to false. The values are passed in the order
// BatchSnapshot's aggregate takes them.
BatchSnapshot snapshot(QStringList lines, QString text, BatchChannel channel, int groupSize = kWebGroupSize,
                       bool autoMode = false)
{
    return {std::move(lines), std::move(text), channel, groupSize, autoMode};
}

// Counts the numbers in each call by splitting on ';'. A web group of 300 numbers reads as 300,
// and a modem call as 1.
QList<int> groupSizes(const FakeChannel &channel)
{
    QList<int> sizes;
    for (const auto &call : channel.calls())
        sizes << int(call.numbers.split(u';').size());
    return sizes;
}

} // namespace

// Holds the fakes, the observer and the run log that every test's engine is wired to through
// routes() and runLogSink().
class TestBatchEngine : public QObject
{
    Q_OBJECT

    FakeChannel m_modem{QStringLiteral("短信猫")};
    FakeChannel m_web2{QStringLiteral("上网通道2")};
    FakeListBatch m_rest;
    FakeListBatch m_database;
    RecordingObserver m_observer;
    QList<RunLogEntry> m_runLog;

    BatchRoutes routes()
    {
        BatchRoutes r;
        r.modem = &m_modem;
        r.web2 = &m_web2;
        r.rest = &m_rest;
        r.database = &m_database;
        return r;
    }
    RunLogSink runLogSink()
    {
        return [this](const QString &text, bool isError) { m_runLog.append({text, isError}); };
    }
    // Every channel other than Modem maps to the second web fake, so only Modem and Web2 rows can
    // use this.
    FakeChannel &fake(BatchChannel c) { return c == BatchChannel::Modem ? m_modem : m_web2; }

private Q_SLOTS:
    void initTestCase() { SetTickMs(0); }
    // Assigning value-initialized list fakes wipes what they recorded, while the channel fakes are
    // reset with clear().
    void init()
    {
        m_modem.clear();
        m_web2.clear();
        m_rest = {};
        m_database = {};
        m_observer.clear();
        m_runLog.clear();
    }

    // One piece over the list: groups, blank lines, counts and completion.
    void passOverList_data()
    {
        QTest::addColumn<BatchChannel>("channel");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<QList<int>>("blanks");
        QTest::addColumn<int>("groupSize");
        QTest::addColumn<QList<int>>("expectedGroups");
        QTest::addColumn<QString>("summary");

        QTest::newRow("modem, 5 numbers") << BatchChannel::Modem << 5 << QList<int>{} << 300
                                          << QList<int>{1, 1, 1, 1, 1} << "5个号码发送成功,0个号码发送失败";
        QTest::newRow("modem, blank in the middle of 4") << BatchChannel::Modem << 5 << QList<int>{2} << 300
                                                         << QList<int>{1, 1, 1, 1} << "4个号码发送成功,1个号码发送失败";
        QTest::newRow("web, 650 in groups of 300") << BatchChannel::Web2 << 650 << QList<int>{} << 300
                                                   << QList<int>{300, 300, 50} << "650个号码发送成功,0个号码发送失败";
        QTest::newRow("web, one by one") << BatchChannel::Web2 << 650 << QList<int>{} << 1 << QList<int>(650, 1)
                                         << "650个号码发送成功,0个号码发送失败";
        QTest::newRow("web, line 300 blank") << BatchChannel::Web2 << 650 << QList<int>{299} << 300
                                             << QList<int>{299, 300, 50} << "649个号码发送成功,1个号码发送失败";
        QTest::newRow("web, last line blank")
            << BatchChannel::Web2 << 5 << QList<int>{4} << 300 << QList<int>{4} << "4个号码发送成功,1个号码发送失败";
        QTest::newRow("web, closing line blank in groups of 2")
            << BatchChannel::Web2 << 5 << QList<int>{1, 3} << 2 << QList<int>{1, 1, 1}
            << "3个号码发送成功,2个号码发送失败";
        QTest::newRow("web, blank in the middle of 4")
            << BatchChannel::Web2 << 5 << QList<int>{2} << 300 << QList<int>{4} << "4个号码发送成功,1个号码发送失败";
        // No call reaches the channel, yet the pass still ends once, with a summary of 0 sent and
        // 3 failed.
        QTest::newRow("web, only blank lines") << BatchChannel::Web2 << 3 << QList<int>{0, 1, 2} << 300 << QList<int>{}
                                               << "0个号码发送成功,3个号码发送失败";
    }
    void passOverList()
    {
        QFETCH(BatchChannel, channel);
        QFETCH(int, lineCount);
        QFETCH(QList<int>, blanks);
        QFETCH(int, groupSize);
        QFETCH(QList<int>, expectedGroups);
        QFETCH(QString, summary);

        BatchEngine engine(routes(), &m_observer, runLogSink());
        const QStringList lines = numbers(lineCount, blanks);
        QVERIFY(engine.send(snapshot(lines, QStringLiteral("hi"), channel, groupSize)));

        const FakeChannel &ch = fake(channel);
        QCOMPARE(groupSizes(ch), expectedGroups);
        QCOMPARE(ch.numbersSent(), nonBlank(lines).isEmpty() ? QStringList() : nonBlank(lines));
        QCOMPARE(m_observer.summaries, QStringList{summary});
        QCOMPARE(m_observer.completions, 1);
        // sendNum ends at the line count even when blank lines were skipped. The bar's last report
        // is lineCount of lineCount.
        QCOMPARE(engine.sendNum(), lineCount);
        QCOMPARE(engine.state(), BatchState::Idle);
        QCOMPARE(ch.endPasses(), 1);
        QVERIFY(!m_observer.progressReports.isEmpty());
        QCOMPARE(m_observer.progressReports.last(), qMakePair(lineCount, lineCount));
    }

    // Failed sends are counted and the loop goes on; the run log gets one
    // entry per number or group and one summary entry. The screen keeps every
    // failure with its reason and the summary.
    void auditTrail_data()
    {
        QTest::addColumn<BatchChannel>("channel");
        QTest::addColumn<int>("groupSize");
        QTest::addColumn<QList<RunLogEntry>>("expected");
        QTest::addColumn<QStringList>("screen");

        QTest::newRow("modem") << BatchChannel::Modem << 300
                               << QList<RunLogEntry>{
                                      {"短信猫: 13900000001发送成功", false},
                                      {"短信猫: 13900000002发送失败:无应答", true},
                                      {"短信猫: 13900000003发送成功", false},
                                      {"短信猫: 2个号码发送成功,1个号码发送失败", false},
                                  }
                               << QStringList{"13900000002发送失败:无应答", "短信猫: 2个号码发送成功,1个号码发送失败"};
        QTest::newRow("web groups of 2") << BatchChannel::Web2 << 2
                                         << QList<RunLogEntry>{
                                                {"上网通道2: 13900000001;13900000002发送失败:无应答", true},
                                                {"上网通道2: 13900000003发送成功", false},
                                                {"上网通道2: 1个号码发送成功,2个号码发送失败", false},
                                            }
                                         << QStringList{"第1-2行(2个号码)发送失败:无应答",
                                                        "上网通道2: 1个号码发送成功,2个号码发送失败"};
        QTest::newRow("web one by one") << BatchChannel::Web2 << 1
                                        << QList<RunLogEntry>{
                                               {"上网通道2: 13900000001发送成功", false},
                                               {"上网通道2: 13900000002发送失败:无应答", true},
                                               {"上网通道2: 13900000003发送成功", false},
                                               {"上网通道2: 2个号码发送成功,1个号码发送失败", false},
                                           }
                                        << QStringList{"13900000002发送失败:无应答",
                                                       "上网通道2: 2个号码发送成功,1个号码发送失败"};
    }
    void auditTrail()
    {
        QFETCH(BatchChannel, channel);
        QFETCH(int, groupSize);
        QFETCH(QList<RunLogEntry>, expected);
        QFETCH(QStringList, screen);

        fake(channel).scriptNumber(QStringLiteral("13900000002"), SendResult::failed(QStringLiteral("无应答")));
        BatchEngine engine(routes(), &m_observer, runLogSink());
        QVERIFY(engine.send(snapshot(numbers(3), QStringLiteral("hi"), channel, groupSize)));
        QCOMPARE(m_runLog, expected);
        QCOMPARE(m_observer.logLines, screen);
        QCOMPARE(engine.state(), BatchState::Idle);
        engine.recordInterruption(); // a complete batch leaves nothing to record
        QCOMPARE(m_runLog.size(), expected.size());
    }

    // The program ending with a batch unfinished records where it stopped:
    // the first line not handed over, or the first line of the next piece
    // (named when the text has more than one), with the counts of the pass.
    void interruptionRecorded_data()
    {
        QTest::addColumn<BatchChannel>("channel");
        QTest::addColumn<int>("groupSize");
        QTest::addColumn<int>("faultAtCall"); // -1: Pause pressed in the summary of the first piece
        QTest::addColumn<bool>("twoPieces");
        QTest::addColumn<QString>("entry");

        QTest::newRow("modem, fault on the fourth number")
            << BatchChannel::Modem << 300 << 3 << false
            << "短信猫: 发送中断于第4行,3个号码发送成功,0个号码发送失败,7个号码没有发送";
        QTest::newRow("web, fault on the second group of 3")
            << BatchChannel::Web2 << 3 << 1 << false
            << "上网通道2: 发送中断于第4行,3个号码发送成功,0个号码发送失败,7个号码没有发送";
        QTest::newRow("modem, paused between two pieces")
            << BatchChannel::Modem << 300 << -1 << true
            << "短信猫: 发送中断于第2段第1行,0个号码发送成功,0个号码发送失败,10个号码没有发送";
        QTest::newRow("modem, fault in the second piece")
            << BatchChannel::Modem << 300 << 13 << true
            << "短信猫: 发送中断于第2段第4行,3个号码发送成功,0个号码发送失败,7个号码没有发送";
    }
    void interruptionRecorded()
    {
        QFETCH(BatchChannel, channel);
        QFETCH(int, groupSize);
        QFETCH(int, faultAtCall);
        QFETCH(bool, twoPieces);
        QFETCH(QString, entry);

        // Presses Pause inside the first summary, so the engine stops between the two pieces. It
        // is the engine's observer only in the row whose faultAtCall is -1.
        struct PauseOnSummary : RecordingObserver
        {
            BatchEngine *engine = nullptr;
            void summaryShown(const QString &text) override
            {
                RecordingObserver::summaryShown(text);
                engine->flipStop();
            }
        } pauser;
        BatchEngine engine(routes(), faultAtCall < 0 ? &pauser : &m_observer, runLogSink());
        pauser.engine = &engine;
        if (faultAtCall >= 0)
            fake(channel).scriptCall(faultAtCall, SendResult::fault(QStringLiteral("端口无法打开")));
        // A hundred copies of one CJK character are cut into two pieces by the modem rule (70 and
        // 30), which makes the entry name the piece.
        const QString text = twoPieces ? QString(100, QChar(0x4E2D)) : QStringLiteral("hi");
        QVERIFY(engine.send(snapshot(numbers(10), text, channel, groupSize)));
        QCOMPARE(engine.state(), BatchState::Paused);
        // The pass's own entries are dropped, so only the interruption entry is compared. Its
        // counts are those of the pass that stopped: a stop in the second piece still says 3 sent
        // and 7 not sent.
        m_runLog.clear();
        engine.requestStop();
        engine.recordInterruption();
        QCOMPARE(m_runLog, (QList<RunLogEntry>{{entry, false}}));
        engine.recordInterruption(); // once
        QCOMPARE(m_runLog.size(), 1);
    }

    // Pause pressed during a send, or a breakdown of the channel, then
    // Continue: every number exactly once more where it was not confirmed.
    void pauseAndContinue_data()
    {
        QTest::addColumn<BatchChannel>("channel");
        QTest::addColumn<int>("groupSize");
        QTest::addColumn<int>("pauseAtCall");
        QTest::addColumn<int>("breakdownAtCall");
        QTest::addColumn<SendOutcome>("breakdown");
        QTest::addColumn<int>("sendNumWhenPaused");
        QTest::addColumn<QList<int>>("expectedOrder"); // line numbers handed over, in order
        QTest::addColumn<int>("successes");
        QTest::addColumn<QString>("pauseLine"); // the one screen line of the pause
        QTest::addColumn<int>("maybeSent");     // counted apart in the summary

        const auto fault = SendOutcome::Fault;
        const auto maybe = SendOutcome::MaybeSent;
        QTest::newRow("modem, pause after the third of ten")
            << BatchChannel::Modem << 300 << 2 << -1 << fault << 3 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << 10
            << QString() << 0;
        QTest::newRow("web one by one, pause after the third of ten")
            << BatchChannel::Web2 << 1 << 2 << -1 << fault << 3 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << 10
            << QString() << 0;
        QTest::newRow("modem, fault on the fourth, Continue retries it")
            << BatchChannel::Modem << 300 << -1 << 3 << fault << 3 << QList<int>{1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10} << 10
            << QStringLiteral("短信猫: 第4行未发送(串口写入失败),已暂停,按“继续”重试") << 0;
        QTest::newRow("web, fault on the second group of 3, Continue gathers it again")
            << BatchChannel::Web2 << 3 << -1 << 1 << fault << 3 << QList<int>{1, 2, 3, 4, 5, 6, 4, 5, 6, 7, 8, 9, 10}
            << 10 << QStringLiteral("上网通道2: 第4-6行未发送(串口写入失败),已暂停,按“继续”重试") << 0;
        QTest::newRow("modem, no answer on the fourth: counted apart, Continue goes on after it")
            << BatchChannel::Modem << 300 << -1 << 3 << maybe << 4 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << 9
            << QStringLiteral("短信猫: 第4行可能已发送(无应答),已暂停,按“继续”发送后面的号码") << 1;
        QTest::newRow("web, no answer for the second group of 3: counted apart, never sent again")
            << BatchChannel::Web2 << 3 << -1 << 1 << maybe << 6 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << 7
            << QStringLiteral("上网通道2: 第4-6行可能已发送(无应答),已暂停,按“继续”发送后面的号码") << 3;
    }
    void pauseAndContinue()
    {
        QFETCH(BatchChannel, channel);
        QFETCH(int, groupSize);
        QFETCH(int, pauseAtCall);
        QFETCH(int, breakdownAtCall);
        QFETCH(SendOutcome, breakdown);
        QFETCH(int, sendNumWhenPaused);
        QFETCH(QList<int>, expectedOrder);
        QFETCH(int, successes);
        QFETCH(QString, pauseLine);
        QFETCH(int, maybeSent);

        BatchEngine engine(routes(), &m_observer, runLogSink());
        FakeChannel &ch = fake(channel);
        // The hook fires as the channel takes a call. A flipStop there lets that send finish and
        // stops before the next one: at call 2 the third number goes out and sendNum is 3.
        ch.onCall([&](int index, const QString &) {
            if (index == pauseAtCall)
                QVERIFY(engine.flipStop()); // the Pause button, pressed while this send runs
        });
        const SendResult broken = breakdown == SendOutcome::Fault ? SendResult::fault(QStringLiteral("串口写入失败"))
                                                                  : SendResult::maybeSent(QStringLiteral("无应答"));
        if (breakdownAtCall >= 0)
            ch.scriptCall(breakdownAtCall, broken);
        const QStringList lines = numbers(10);
        QVERIFY(engine.send(snapshot(lines, QStringLiteral("hi"), channel, groupSize)));

        QCOMPARE(engine.state(), BatchState::Paused);
        QVERIFY(engine.isStop());
        QCOMPARE(engine.sendNum(), sendNumWhenPaused);
        QCOMPARE(m_observer.summaries, QStringList());
        QCOMPARE(m_observer.completions, 0);
        QCOMPARE(ch.endPasses(), 1); // the port is closed at the pause
        // A Pause pressed by hand carries an empty reason, while a breakdown carries its result's
        // reason.
        QCOMPARE(m_observer.events.last(),
                 QStringLiteral("paused ") + (breakdownAtCall >= 0 ? broken.reason : QString()));
        // The reason once, in the line that says what Continue does.
        QCOMPARE(m_observer.logLines, pauseLine.isEmpty() ? QStringList() : QStringList{pauseLine});
        // The bar stops at the lines handed over.
        QCOMPARE(m_observer.progressReports.last(), qMakePair(sendNumWhenPaused, 10));
        if (breakdownAtCall >= 0 && breakdown == SendOutcome::Fault) {
            // Held, not failed: nothing in the run log says it failed.
            QCOMPARE(m_runLog.last().text.endsWith(QStringLiteral("未发送,已暂停:串口写入失败")), true);
            QVERIFY(!m_runLog.last().isError);
            for (const RunLogEntry &e : std::as_const(m_runLog))
                QVERIFY2(!e.text.contains(QStringLiteral("发送失败")), qPrintable(e.text));
        }

        QVERIFY(!engine.togglePause()); // Continue
        QStringList expected;
        for (int line : expectedOrder)
            expected << lines.at(line - 1);
        // expectedOrder holds one-based lines in the order they reached the channel, across both
        // the paused run and the Continue.
        QCOMPARE(ch.numbersSent(), expected);
        QCOMPARE(engine.state(), BatchState::Idle);
        // summaryText takes successes, failures and maybe-sent counts: 9, 0 and 1 in the modem
        // no-answer row, and 7, 0 and 3 in the web one.
        QCOMPARE(m_observer.summaries,
                 QStringList{BatchEngine::summaryText(successes, 10 - successes - maybeSent, maybeSent)});
        if (maybeSent > 0)
            QVERIFY(m_observer.summaries.first().endsWith(
                QStringLiteral("个号码发送失败,%1个号码可能已发送").arg(maybeSent)));
        QCOMPARE(m_observer.completions, 1);
        // One end per run: the pause closed the first, and the finished Continue closed the
        // second.
        QCOMPARE(ch.endPasses(), 2);
        // Continue again with nothing paused: nothing more.
        QVERIFY(engine.togglePause());
        QVERIFY(!engine.togglePause());
        QCOMPARE(ch.numbersSent(), expected);
    }

    // A resumable list loop (REST) stops at the pause flag or at a breakdown
    // and goes on from its position at Continue; a loop that is not resumable
    // (database) ends the batch and Continue starts nothing.
    void listLoopPauseAndContinue_data()
    {
        QTest::addColumn<bool>("resumable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("REST, Pause pressed") << true << QString();
        QTest::newRow("REST, service down") << true << QStringLiteral("无法连接");
        QTest::newRow("database, Pause pressed") << false << QString();
    }
    void listLoopPauseAndContinue()
    {
        QFETCH(bool, resumable);
        QFETCH(QString, reason);

        // Stops once at the fourth line, then runs to the end.
        class StoppingList : public FakeListBatch
        {
        public:
            bool canResume = true;
            QString why;
            int runs = 0;
            QStringList handled;
            // On its first run it stops at the fourth line, either by setting the stop flag or by
            // reporting a breakdown with why, and returns with sendNum at 3. Later runs start from
            // sendNum and finish the list.
            void run(const QString &, BatchContext &context) override
            {
                ++runs;
                const int n = int(context.lines().size());
                for (int i = context.sendNum(); i < n; ++i) {
                    if (context.isStop())
                        return;
                    if (runs == 1 && i == 3) {
                        if (why.isEmpty())
                            context.setStop(true);
                        else
                            context.channelBrokeDown(why);
                        return;
                    }
                    handled << context.lines().at(i);
                    context.setSendSuccNum(context.sendSuccNum() + 1);
                    context.setSendNum(i + 1);
                }
                context.completePass(BatchEngine::summaryText(context.sendSuccNum(), n - context.sendSuccNum()));
            }
            [[nodiscard]] bool resumable() const override { return canResume; }
        } list;
        list.canResume = resumable;
        list.why = reason;
        BatchRoutes r = routes();
        // Both list routes point at the same fake. The JSON text takes the REST route, and plain
        // text with Database checked takes the database route, as the routing test shows.
        r.rest = &list;
        r.database = &list;
        BatchEngine engine(r, &m_observer, runLogSink());
        const QString text = resumable ? QStringLiteral("{\"template_type\":\"1\"}") : QStringLiteral("hi");
        QVERIFY(engine.send(snapshot(numbers(6), text, BatchChannel::Database)));
        // A Pause and a breakdown both leave the stop flag set. Only the resumable loop leaves the
        // engine Paused; the other is already Idle.
        QVERIFY(engine.isStop());
        QCOMPARE(engine.state(), resumable ? BatchState::Paused : BatchState::Idle);
        if (resumable)
            QCOMPARE(m_observer.events.last(), QStringLiteral("paused ") + reason);

        QVERIFY(!engine.togglePause()); // Continue
        QCOMPARE(list.runs, resumable ? 2 : 1);
        QCOMPARE(list.handled, resumable ? numbers(6) : numbers(6).mid(0, 3));
        QCOMPARE(m_observer.completions, resumable ? 1 : 0);
        QCOMPARE(engine.state(), BatchState::Idle);
    }

    // Pause inside the first of two pieces: the rest of the first piece, then
    // the whole second piece, each with its own summary.
    void pauseInsideFirstOfTwoPieces()
    {
        BatchEngine engine(routes(), &m_observer, runLogSink());
        // Pause lands while the second number of the first piece is being sent, so the pass stops
        // with two numbers done.
        m_modem.onCall([&](int index, const QString &) {
            if (index == 1)
                engine.flipStop();
        });
        const QString text = QString(100, QChar(0x4E2D)); // 70 + 30 units by the modem rule
        const QString first = text.left(70);
        const QString second = text.mid(70);
        const QStringList lines = numbers(4);
        QVERIFY(engine.send(snapshot(lines, text, BatchChannel::Modem)));
        QCOMPARE(engine.state(), BatchState::Paused);
        QCOMPARE(engine.subSMS(), first);
        QCOMPARE(engine.remainingText(), second);

        // Continue sends numbers 3 and 4 with the first piece, then all four with the second. The
        // expected list pairs every number with each piece exactly once, so nothing is repeated.
        engine.togglePause();
        QList<QPair<QString, QString>> expected;
        for (const QString &piece : {first, second})
            for (const QString &number : lines)
                expected.append({number, piece});
        QList<QPair<QString, QString>> actual;
        for (const auto &call : m_modem.calls())
            actual.append({call.numbers, call.piece});
        QCOMPARE(actual, expected);
        QCOMPARE(m_observer.summaries, QStringList(2, QStringLiteral("4个号码发送成功,0个号码发送失败")));
        QCOMPARE(m_observer.completions, 1);
        QCOMPARE(engine.state(), BatchState::Idle);
    }

    // The web rule cuts pieces of three lines; every piece passes the whole list.
    void webPieces()
    {
        BatchEngine engine(routes(), &m_observer, runLogSink());
        const QString text = QStringLiteral("l1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7");
        QVERIFY(engine.send(snapshot(numbers(2), text, BatchChannel::Web2)));
        QStringList pieces;
        for (const auto &call : m_web2.calls())
            pieces << call.piece;
        QCOMPARE(pieces, (QStringList{QStringLiteral("l1\r\nl2\r\nl3\r\n"), QStringLiteral("l4\r\nl5\r\nl6\r\nl7")}));
        QCOMPARE(m_observer.summaries.size(), 2);
    }

    // Pause pressed while the summary shows: the next piece waits for Continue
    // and the completed piece is not sent again.
    void pauseBetweenPieces()
    {
        struct PauseOnSummary : RecordingObserver
        {
            BatchEngine *engine = nullptr;
            void summaryShown(const QString &text) override
            {
                RecordingObserver::summaryShown(text);
                if (summaries.size() == 1)
                    engine->flipStop();
            }
        } observer;
        BatchEngine engine(routes(), &observer, runLogSink());
        observer.engine = &engine;
        // Eighty characters are cut into 70 and 10 by the modem rule. The first summary presses
        // Pause, so only the two calls of the first piece happen before Continue.
        QVERIFY(engine.send(snapshot(numbers(2), QString(80, u'a'), BatchChannel::Modem)));
        QCOMPARE(engine.state(), BatchState::Paused);
        QCOMPARE(m_modem.calls().size(), 2);
        engine.togglePause();
        QCOMPARE(m_modem.calls().size(), 4);
        QCOMPARE(m_modem.calls().last().piece, QString(10, u'a'));
        QCOMPARE(observer.summaries.size(), 2);
        QCOMPARE(observer.completions, 1);
    }

    void continueWithNothingPaused()
    {
        BatchEngine engine(routes(), &m_observer, runLogSink());
        QVERIFY(engine.togglePause());
        QVERIFY(!engine.togglePause());
        QCOMPARE(m_modem.calls().size(), 0);
        QCOMPARE(engine.state(), BatchState::Idle);
        QVERIFY(m_observer.events.isEmpty());
    }

    // Send while paused starts anew from the first line and drops the paused batch.
    void sendWhilePausedDiscards()
    {
        BatchEngine engine(routes(), &m_observer, runLogSink());
        // The second call faults, which leaves the first batch paused at its second line.
        m_modem.scriptCall(1, SendResult::fault(QStringLiteral("x")));
        QVERIFY(engine.send(snapshot(numbers(3), QStringLiteral("first"), BatchChannel::Modem)));
        QCOMPARE(engine.state(), BatchState::Paused);
        m_modem.clear();
        engine.clearStop(); // the window accepts the Send
        QVERIFY(engine.send(snapshot(numbers(3), QStringLiteral("second"), BatchChannel::Modem)));
        QCOMPARE(m_modem.numbersSent(), numbers(3));
        QCOMPARE(m_modem.calls().first().piece, QStringLiteral("second"));
        QCOMPARE(engine.state(), BatchState::Idle);
        // Toggling twice after the new batch finished sends nothing more, so the paused batch was
        // dropped rather than kept for Continue.
        engine.togglePause();
        engine.togglePause();
        QCOMPARE(m_modem.calls().size(), 3);
    }

    // Send leaves the pause flag alone (the window cleared it on accepting the
    // Send): a Pause pressed before the pass began stops it at the first line.
    void pauseBeforeThePassHolds()
    {
        BatchEngine engine(routes(), &m_observer, runLogSink());
        QVERIFY(engine.flipStop()); // Pause
        // A stop flag set before send stops the pass ahead of its first call, and Continue then
        // sends all three numbers.
        QVERIFY(engine.send(snapshot(numbers(3), QStringLiteral("hi"), BatchChannel::Modem)));
        QCOMPARE(engine.state(), BatchState::Paused);
        QVERIFY(engine.isStop());
        QCOMPARE(m_modem.calls().size(), 0);
        QVERIFY(!engine.togglePause());
        QCOMPARE(m_modem.numbersSent(), numbers(3));
    }

    // A Send that arrives while a pass runs is refused and changes nothing.
    void sendDuringPassRefused()
    {
        BatchEngine engine(routes(), &m_observer, runLogSink());
        bool accepted = true;
        // A second Send from inside the first call of a running pass is refused, and the running
        // pass goes on through all three numbers.
        m_modem.onCall([&](int index, const QString &) {
            if (index == 0)
                accepted = engine.send(snapshot(numbers(1), QStringLiteral("other"), BatchChannel::Web2));
        });
        QVERIFY(engine.send(snapshot(numbers(3), QStringLiteral("hi"), BatchChannel::Modem)));
        QVERIFY(!accepted);
        QCOMPARE(m_modem.calls().size(), 3);
        QCOMPARE(m_web2.calls().size(), 0);
        QCOMPARE(m_observer.summaries, QStringList{QStringLiteral("3个号码发送成功,0个号码发送失败")});
    }

    void routing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<BatchChannel>("checked");
        QTest::addColumn<QString>("route");

        // The text can override the checked channel. A JSON object, even followed by CRLF, goes to
        // REST whether Modem or Database is checked. An object followed by other characters, an
        // array, or a bare number stays on the checked channel.
        QTest::newRow("bare number") << "12345" << BatchChannel::Modem << "modem";
        QTest::newRow("array") << "[1,2]" << BatchChannel::Web2 << "web2";
        QTest::newRow("object and line break") << "{\"a\":1}\r\n" << BatchChannel::Modem << "rest";
        QTest::newRow("object, database checked") << "{\"a\":1}" << BatchChannel::Database << "rest";
        QTest::newRow("text, database checked") << "hello" << BatchChannel::Database << "database";
        QTest::newRow("object then garbage") << "{}x" << BatchChannel::Web2 << "web2";
    }
    void routing()
    {
        QFETCH(QString, text);
        QFETCH(BatchChannel, checked);
        QFETCH(QString, route);

        BatchEngine engine(routes(), &m_observer, runLogSink());
        // The second of three lines is blank, so the list loops report 2 sent and 1 failed.
        const QStringList lines = numbers(3, {1});
        QVERIFY(engine.send(snapshot(lines, text, checked)));
        const QHash<QString, int> runs{
            {"modem", int(m_modem.calls().size())},
            {"web2", int(m_web2.calls().size())},
            {"rest", int(m_rest.texts.size())},
            {"database", int(m_database.texts.size())},
        };
        // Exactly the expected route got calls, and every other route stayed untouched.
        for (auto it = runs.begin(); it != runs.end(); ++it)
            QVERIFY2((it.value() > 0) == (it.key() == route), qPrintable(it.key()));
        if (route == QLatin1String("rest") || route == QLatin1String("database")) {
            // The list loops get the whole text and the list as it stood.
            const FakeListBatch &batch = route == QLatin1String("rest") ? m_rest : m_database;
            QCOMPARE(batch.texts, QStringList{text});
            QCOMPARE(batch.linesSeen, lines);
            QCOMPARE(m_observer.summaries, QStringList{QStringLiteral("2个号码发送成功,1个号码发送失败")});
            QCOMPARE(m_observer.completions, 1);
            QCOMPARE(engine.state(), BatchState::Idle);
        }
    }

    // A route that is not installed tells the operator and sends nothing.
    void routeNotAvailable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<BatchChannel>("checked");
        QTest::addColumn<QString>("caption");

        // routes() never installs a Web1 channel, and this test clears rest and database, so each
        // row hits a route that is missing.
        QTest::newRow("rest") << "{\"template_type\":\"1\"}" << BatchChannel::Modem << "岚朵短信";
        QTest::newRow("database") << "hi" << BatchChannel::Database << "数据库通道";
        QTest::newRow("web 1") << "hi" << BatchChannel::Web1 << "上网通道1";
    }
    void routeNotAvailable()
    {
        QFETCH(QString, text);
        QFETCH(BatchChannel, checked);
        QFETCH(QString, caption);

        MessageBoxRecorder boxes;
        BatchRoutes r = routes();
        r.rest = nullptr;
        r.database = nullptr;
        BatchEngine engine(r, &m_observer, runLogSink());
        // send still returns true although nothing goes out. One box names the route's caption,
        // and one run-log entry is marked as an error.
        QVERIFY(engine.send(snapshot(numbers(2), text, checked)));
        QCOMPARE(boxes.boxes().size(), 1);
        QVERIFY(boxes.boxes().first().text.contains(caption));
        QCOMPARE(boxes.boxes().first().caption, kNoticeCaption);
        QCOMPARE(m_runLog.size(), 1);
        QVERIFY(m_runLog.first().isError);
        QCOMPARE(m_modem.calls().size() + m_web2.calls().size(), 0);
        QCOMPARE(engine.state(), BatchState::Idle);
        QCOMPARE(m_observer.completions, 0);
    }

    // Characters that XML 1.0 cannot carry: a web Send is refused before
    // anything goes out, with the character and its place; other channels
    // and the allowed controls (TAB, LF, CR) are not affected.
    void webRefusesControlCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<BatchChannel>("checked");
        QTest::addColumn<bool>("autoMode");
        QTest::addColumn<QString>("notice"); // empty: the batch runs

        // Builds the expected notice from a one-based place and the code point as four hex digits.
        const auto notice = [](int place, const char *code) {
            return QStringLiteral("短信内容第%1个字是控制字符(U+%2),无法通过上网通道发送,请删除后再发送")
                .arg(place)
                .arg(QLatin1String(code));
        };
        // Eleven CJK characters come before the vertical tab, so it is the twelfth character.
        QTest::newRow("VT at 12") << QStringLiteral("会议改期到明天下午三点\v地点不变") << BatchChannel::Web2 << false
                                  << notice(12, "000B");
        QTest::newRow("NUL first") << QStringLiteral("\0x") << BatchChannel::Web2 << false << notice(1, "0000");
        // The emoji is a surrogate pair counted as one character, so the control character after
        // it is second.
        QTest::newRow("pair counts one") << QStringLiteral("😀\x1f") << BatchChannel::Web2 << false << notice(2, "001F");
        QTest::newRow("U+FFFF") << QStringLiteral("a") + QChar(0xFFFF) << BatchChannel::Web2 << false
                                << notice(2, "FFFF");
        // In automatic mode the same notice goes to the screen log instead of a message box.
        QTest::newRow("U+FFFE, auto mode")
            << QStringLiteral("ab") + QChar(0xFFFE) << BatchChannel::Web2 << true << notice(3, "FFFE");
        QTest::newRow("TAB, CR LF pass") << QStringLiteral("a\tb\r\nc") << BatchChannel::Web2 << false << QString();
        QTest::newRow("modem unaffected") << QStringLiteral("a\vb") << BatchChannel::Modem << false << QString();
    }
    void webRefusesControlCharacters()
    {
        QFETCH(QString, text);
        QFETCH(BatchChannel, checked);
        QFETCH(bool, autoMode);
        QFETCH(QString, notice);

        MessageBoxRecorder boxes;
        BatchEngine engine(routes(), &m_observer, runLogSink());
        QVERIFY(engine.send(snapshot(numbers(2), text, checked, 300, autoMode)));
        if (notice.isEmpty()) {
            QVERIFY(!fake(checked).calls().isEmpty());
            return;
        }
        QCOMPARE(m_web2.calls().size(), 0);
        QCOMPARE(m_runLog.size(), 1);
        QCOMPARE(m_runLog.first().text, notice);
        QVERIFY(m_runLog.first().isError);
        QCOMPARE(boxes.texts(), autoMode ? QStringList{} : QStringList{notice});
        if (autoMode)
            QCOMPARE(m_observer.logLines, QStringList{notice});
        QCOMPARE(engine.state(), BatchState::Idle);
        QCOMPARE(m_observer.completions, 0);
    }

    // Automatic mode: no summary; one completion event when the last piece is
    // through, none for a batch left paused.
    void autoMode()
    {
        BatchEngine engine(routes(), &m_observer, runLogSink());
        // A hundred characters make two pieces by the modem rule, so three numbers give six calls.
        // No summary is shown, but one completion is reported.
        QVERIFY(engine.send(snapshot(numbers(3), QString(100, u'x'), BatchChannel::Modem, 300, true)));
        QCOMPARE(m_modem.calls().size(), 6);
        QCOMPARE(m_observer.summaries, QStringList());
        QCOMPARE(m_observer.completions, 1);
        QCOMPARE(m_observer.events.last(), QStringLiteral("complete auto=1"));
        // The run log still gets the summary entry in automatic mode.
        QCOMPARE(m_runLog.last().text, QStringLiteral("短信猫: 3个号码发送成功,0个号码发送失败"));

        m_observer.clear();
        // Call indexes keep counting from the first batch, so this scripts a fault on the fifth
        // call of the second batch. That is the second number of the second piece, which leaves
        // the batch Paused with no completion.
        m_modem.scriptCall(int(m_modem.calls().size()) + 4, SendResult::fault(QStringLiteral("x")));
        QVERIFY(engine.send(snapshot(numbers(3), QString(100, u'x'), BatchChannel::Modem, 300, true)));
        QCOMPARE(engine.state(), BatchState::Paused);
        QCOMPARE(m_observer.completions, 0);
    }

    // A list loop that ends before the end of its list (a breakdown that
    // cannot be continued, a refusal) leaves one line with the counts on
    // screen and in the run log, and the bar where it stopped, however far
    // the loop's own progress went.
    void listLoopEndsEarly_data()
    {
        QTest::addColumn<bool>("json");
        QTest::addColumn<bool>("breakdown");
        QTest::addColumn<QString>("line");
        QTest::newRow("database, dead server")
            << false << true << "数据库通道: 发送提前结束,3个号码发送成功,1个号码发送失败,6个号码没有发送";
        QTest::newRow("REST, refused message")
            << true << false << "岚朵短信: 发送提前结束,3个号码发送成功,1个号码发送失败,6个号码没有发送";
    }
    void listLoopEndsEarly()
    {
        QFETCH(bool, json);
        QFETCH(bool, breakdown);
        QFETCH(QString, line);
        // Reports progress through all ten lines, then stops with sendNum 4 and 3 successes
        // without completing the pass. breaks adds a breakdown. Because it is not resumable, the
        // batch ends Idle.
        class EndingList : public FakeListBatch
        {
        public:
            bool breaks = false;
            void run(const QString &, BatchContext &context) override
            {
                const int n = int(context.lines().size());
                for (int i = 0; i < n; ++i)
                    context.progress(i + 1, n); // read ahead to the end, as a batch of rows does
                context.setSendNum(4);
                context.setSendSuccNum(3);
                if (breaks)
                    context.channelBrokeDown(QStringLiteral("连接中断"));
            }
            [[nodiscard]] bool resumable() const override { return false; }
        } list;
        list.breaks = breakdown;
        BatchRoutes r = routes();
        r.rest = &list;
        r.database = &list;
        BatchEngine engine(r, &m_observer, runLogSink());
        const QString text = json ? QStringLiteral("{\"template_type\":\"1\"}") : QStringLiteral("hi");
        QVERIFY(engine.send(snapshot(numbers(10), text, BatchChannel::Database)));
        QCOMPARE(engine.state(), BatchState::Idle);
        QCOMPARE(m_observer.logLines, QStringList{line});
        QCOMPARE(m_runLog.last().text, line);
        // The bar is set back to sendNum, 4 of 10, although the loop had reported 10. The counts
        // in the line follow: 3 sent, 4 − 3 = 1 failed, 10 − 4 = 6 not sent.
        QCOMPARE(m_observer.progressReports.last(), qMakePair(4, 10));
        QCOMPARE(m_observer.completions, 0);
        QCOMPARE(m_observer.summaries, QStringList());
    }

    // The summary of the last pass is shown after the batch went idle; the
    // window hides it (the engine does not wait for it).
    void displayEvents()
    {
        BatchEngine engine(routes(), &m_observer, runLogSink());
        QVERIFY(engine.send(snapshot(numbers(2), QStringLiteral("hi"), BatchChannel::Modem)));
        // The engine reports Idle before the summary, so the window can show the summary with no
        // pass pending.
        QCOMPARE(m_observer.events, (QStringList{
                                        "state Running",
                                        "pass 2",
                                        "state Idle", // nothing pending while the summary shows
                                        "summary 2个号码发送成功,0个号码发送失败",
                                        "complete auto=0",
                                    }));
    }

    // A long pass reports progress far less often than once a line, and its
    // final state exactly.
    void progressCoalesced()
    {
        BatchEngine engine(routes(), &m_observer, runLogSink());
        const int n = 20000;
        QVERIFY(engine.send(snapshot(numbers(n), QStringLiteral("hi"), BatchChannel::Web2, 1)));
        QVERIFY(m_observer.progressReports.size() < n / 10);
        QCOMPARE(m_observer.progressReports.first(), qMakePair(1, n));
        QCOMPARE(m_observer.progressReports.last(), qMakePair(n, n));
    }
};

QTEST_GUILESS_MAIN(TestBatchEngine)
#include "tst_batchengine.moc"
