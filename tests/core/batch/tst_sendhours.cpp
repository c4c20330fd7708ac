/*
 * Checks that the batch engine hands numbers over only inside the SendHours window. It drives
 * BatchEngine with a fake clock whose time moves only when the engine waits or when a handing-over
 * adds m_stepMs. init resets the fake channels, the list loop, the clock and the observer before
 * each test, and routes every handing-over to handedOver, which records the clock and then
 * advances it. parse checks SendHours parsing, its shown text, contains and nextOpening on a table
 * of windows. The send tests then compare the moments waited for, the log lines and the observer
 * calls, and require every recorded send to fall inside the window.
 */
#include "batch/batchengine.h"
#include "batch/sendhours.h"
#include "batch/sheetfields.h"
#include "fakechannel.h"
#include "messageboxrecorder.h"
#include "platform/pumpwait.h"
#include "platform/wallclock.h"

#include <QTest>

namespace {

// Every test time is placed on this one date, so clock values and expected wait ends can be built
// from a QTime alone.
const QDate kDay(2026, 12, 15);

// Time moves only when the engine waits (to the moment it waits for) or when
// a send takes time (step).
class FakeClock : public WallClock
{
public:
    qint64 ms = 0;
    QList<QDateTime> waitedFor;
    std::function<void()> duringWait; // presses Pause, asks the program to end, ...

    [[nodiscard]] qint64 nowMs() const override { return ms; }
    // Records the requested moment, then runs duringWait so a test can act in the middle of a
    // wait. If stop reports true, it returns false without moving time. Otherwise it moves the
    // clock forward to when, never back: from 07:59 a target of 08:00 gives 08:00, but a target
    // already passed leaves ms as it is.
    bool waitUntil(const QDateTime &when, const std::function<bool()> &stop) override
    {
        waitedFor << when;
        if (duringWait)
            duringWait();
        if (stop && stop())
            return false;
        ms = std::max(ms, when.toMSecsSinceEpoch());
        return true;
    }
    // Sets ms to the given time of day on kDay.
    void set(const QTime &time) { ms = QDateTime(kDay, time).toMSecsSinceEpoch(); }
};

class LogObserver : public BatchObserver
{
public:
    QStringList logLines;
    QList<QDateTime> waits; // sendHoursWait, the ends of the waits as invalid times
    // Counts batchComplete calls whatever their argument; pauses counts batchPaused calls the same
    // way.
    int completions = 0;
    int pauses = 0;
    void logLine(const QString &line) override { logLines << line; }
    void sendHoursWait(const QDateTime &until) override { waits << until; }
    void batchComplete(bool) override { ++completions; }
    void batchPaused(const QString &) override { ++pauses; }
};

// A list loop that hands numbers over one by one and returns at the stop
// flag, as the REST and database loops do.
class StoppingListBatch : public ListBatch
{
public:
    std::function<void(const QString &)> handOver;
    [[nodiscard]] bool resumable() const override { return true; }
    // Starts at context.sendNum(), so a continued batch resumes after the last number recorded.
    // The stop flag is checked before each number, and a stop returns without completePass.
    // sendNum is stored only after a number's outcome, so after a stop it equals the numbers
    // handed over. Reaching the end reports a summary with sendSuccNum and zero failures.
    void run(const QString &, BatchContext &context) override
    {
        const int n = int(context.lines().size());
        for (int i = context.sendNum(); i < n; ++i) {
            if (context.isStop())
                return;
            context.progress(i + 1, n);
            context.handingOver(i + 1, i + 1);
            handOver(context.lines().at(i));
            context.handOverOutcome(SendResult::sent());
            context.setSendSuccNum(context.sendSuccNum() + 1);
            context.setSendNum(i + 1);
        }
        context.completePass(BatchEngine::summaryText(context.sendSuccNum(), 0));
    }
};

// Appends the index plus one, zero-padded to four digits, to a fixed prefix: numbers(2) gives
// 13900000001 and 13900000002.
QStringList numbers(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("1390000%1").arg(i + 1, 4, 10, QLatin1Char('0'));
    return lines;
}

// Selects the channel that sendsOnlyInsideTheWindow drives. The Personal values use the modem or
// web channel with a per-number sheet and a template text.
enum class Route { Modem, Web, List, PersonalModem, PersonalWeb };

} // namespace

class TestSendHours : public QObject
{
    Q_OBJECT

    FakeChannel m_modem{QStringLiteral("短信猫")};
    FakeChannel m_web{QStringLiteral("上网通道2")};
    StoppingListBatch m_list;
    FakeClock m_clock;
    LogObserver m_observer;
    QList<QDateTime> m_sentAt; // the clock at each handing over
    qint64 m_stepMs = 0;       // how long a handing over takes

    // Wires both fake channels and the list loop into the engine. The list loop sits on the
    // database route, which BatchChannel::Database selects.
    BatchRoutes routes()
    {
        BatchRoutes r;
        r.modem = &m_modem;
        r.web2 = &m_web;
        r.database = &m_list;
        return r;
    }
    // The time is taken before advancing, so each send is recorded at its start. With a 25 s step
    // from 08:00, sends fall at 08:00:00, 08:00:25 and 08:00:50, and the clock then reads
    // 08:01:15, which is outside 08:00-08:01.
    void handedOver()
    {
        m_sentAt << m_clock.now();
        m_clock.ms += m_stepMs;
    }
    // The source lambda captures hours by value, so it stays valid after the argument is gone.
    std::unique_ptr<BatchEngine> engine(const QString &hours)
    {
        auto e = std::make_unique<BatchEngine>(routes(), &m_observer);
        e->setClock(&m_clock);
        e->setSendHoursSource([hours] { return hours; });
        return e;
    }

private Q_SLOTS:
    void initTestCase() { SetTickMs(0); }
    // Re-registering the callbacks after clear, and replacing the clock and observer with fresh
    // values, keeps sends, waits and counts from one test out of the next.
    void init()
    {
        m_modem.clear();
        m_web.clear();
        m_modem.onCall([this](int, const QString &) { handedOver(); });
        m_web.onCall([this](int, const QString &) { handedOver(); });
        m_list.handOver = [this](const QString &) { handedOver(); };
        m_clock = FakeClock{};
        m_observer = LogObserver{};
        m_sentAt.clear();
        m_stepMs = 0;
    }

    // Each row gives the text, whether it parses, its shown form, a time inside and a time
    // outside. An invalid outside time skips the outside checks. The end is exclusive: 21:00 is
    // outside 08:00-21:00. A start later than the end wraps past midnight.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QTime>("inside");
        QTest::addColumn<QTime>("outside");

        // An empty text parses, shows as empty and contains any time.
        QTest::newRow("empty: any time") << "" << true << "" << QTime(3, 0) << QTime();
        QTest::newRow("day") << "08:00-21:00" << true << "08:00-21:00" << QTime(8, 0) << QTime(21, 0);
        QTest::newRow("before the start")
            << "08:00-21:00" << true << "08:00-21:00" << QTime(20, 59, 59) << QTime(7, 59, 59);
        QTest::newRow("over midnight, evening")
            << "21:00-08:00" << true << "21:00-08:00" << QTime(23, 0) << QTime(12, 0);
        QTest::newRow("over midnight, morning")
            << "21:00-08:00" << true << "21:00-08:00" << QTime(7, 59) << QTime(8, 0);
        // Blanks are dropped and the hour is padded. An end of 24:00 admits 23:59:59, while 00:00
        // is outside.
        QTest::newRow("to midnight") << "8:30 - 24:00" << true << "08:30-24:00" << QTime(23, 59, 59) << QTime(0, 0);
        QTest::newRow("no dash") << "08:00~21:00" << false << "" << QTime() << QTime();
        QTest::newRow("hour 25") << "08:00-25:00" << false << "" << QTime() << QTime();
        QTest::newRow("minute 60") << "08:60-21:00" << false << "" << QTime() << QTime();
        QTest::newRow("same start and end") << "08:00-08:00" << false << "" << QTime() << QTime();
        QTest::newRow("words") << "daytime" << false << "" << QTime() << QTime();
    }
    // A failure's error must quote the trimmed input after SendHours=. On success, nextOpening
    // from the outside time must be later than that time, at most a day later, inside the window,
    // with the second before it outside, so it is exactly the opening edge. For 21:00-08:00 asked
    // at 12:00, that is 21:00 the same day.
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, shown);
        QFETCH(QTime, inside);
        QFETCH(QTime, outside);

        QString error;
        const std::optional<SendHours> hours = SendHours::parse(text, &error);
        QCOMPARE(hours.has_value(), ok);
        if (!ok) {
            QVERIFY(error.contains(QStringLiteral("SendHours=") + text.trimmed()));
            return;
        }
        QCOMPARE(hours->text(), shown);
        QVERIFY(hours->contains(inside));
        if (outside.isValid()) {
            QVERIFY(!hours->contains(outside));
            // The next opening is inside, not before the time asked, within a day.
            const QDateTime now(kDay, outside);
            const QDateTime opens = hours->nextOpening(now);
            QVERIFY(opens > now && opens <= now.addDays(1));
            QVERIFY(hours->contains(opens.time()));
            QVERIFY(!hours->contains(opens.addSecs(-1).time()));
        }
    }

    // Outside the window nothing is handed over; the batch waits, says so
    // once per wait, and goes on by itself when the window opens.
    void sendsOnlyInsideTheWindow_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QTime>("start");
        QTest::addColumn<int>("stepSeconds");
        QTest::addColumn<QList<QDateTime>>("waits");
        QTest::addColumn<QString>("line");

        // The log line expected once per wait; it names the window and the time of day it waits
        // for.
        const QString day = QStringLiteral("不在发送时段(08:00-21:00),等待到08:00继续");
        const QList<QDateTime> oneMinute{QDateTime(kDay, QTime(8, 0))};
        QTest::newRow("modem, opens a minute ahead")
            << Route::Modem << "08:00-21:00" << QTime(7, 59) << 0 << oneMinute << day;
        QTest::newRow("web groups, opens a minute ahead")
            << Route::Web << "08:00-21:00" << QTime(7, 59) << 0 << oneMinute << day;
        QTest::newRow("list loop, opens a minute ahead")
            << Route::List << "08:00-21:00" << QTime(7, 59) << 0 << oneMinute << day;
        QTest::newRow("over midnight, at noon")
            << Route::Modem << "22:00-06:00" << QTime(12, 0) << 0 << QList<QDateTime>{QDateTime(kDay, QTime(22, 0))}
            << "不在发送时段(22:00-06:00),等待到22:00继续";
        // 25 s a number: the window closes after the third, the rest goes the
        // next morning.
        const QList<QDateTime> nextMorning{QDateTime(kDay.addDays(1), QTime(8, 0))};
        // Still names 08:00, though the wait ends the next morning, because the line gives only
        // the time of day.
        const QString short_ = QStringLiteral("不在发送时段(08:00-08:01),等待到08:00继续");
        QTest::newRow("modem, closes during the batch")
            << Route::Modem << "08:00-08:01" << QTime(8, 0) << 25 << nextMorning << short_;
        QTest::newRow("web, closes during the batch")
            << Route::Web << "08:00-08:01" << QTime(8, 0) << 25 << nextMorning << short_;
        QTest::newRow("list loop, closes during the batch")
            << Route::List << "08:00-08:01" << QTime(8, 0) << 25 << nextMorning << short_;
        // Each number its own text: the same rule.
        QTest::newRow("personalised, modem, opens a minute ahead")
            << Route::PersonalModem << "08:00-21:00" << QTime(7, 59) << 0 << oneMinute << day;
        QTest::newRow("personalised, modem, closes during the batch")
            << Route::PersonalModem << "08:00-08:01" << QTime(8, 0) << 25 << nextMorning << short_;
        QTest::newRow("personalised, web, closes during the batch")
            << Route::PersonalWeb << "08:00-08:01" << QTime(8, 0) << 25 << nextMorning << short_;
        // An empty window never waits, even at 03:00 with 25 s steps, so the expected waits and
        // line are empty.
        QTest::newRow("no window") << Route::Modem << "" << QTime(3, 0) << 25 << QList<QDateTime>{} << "";
    }
    // Sends five numbers per row and requires one completion, one handing-over per number, each
    // inside the window, and exactly the listed wait targets.
    void sendsOnlyInsideTheWindow()
    {
        QFETCH(Route, route);
        QFETCH(QString, hours);
        QFETCH(QTime, start);
        QFETCH(int, stepSeconds);
        QFETCH(QList<QDateTime>, waits);
        QFETCH(QString, line);

        m_clock.set(start);
        m_stepMs = stepSeconds * 1000;
        auto e = engine(hours);
        const QStringList lines = numbers(5);
        const bool personal = route == Route::PersonalModem || route == Route::PersonalWeb;
        const BatchChannel channel = route == Route::Modem || route == Route::PersonalModem ? BatchChannel::Modem
                                     : route == Route::Web || route == Route::PersonalWeb   ? BatchChannel::Web2
                                                                                            : BatchChannel::Database;
        BatchSnapshot snapshot{lines, QStringLiteral("hi"), channel, 1, true};
        if (personal) {
            // Each row holds the number, a value counting up from 2, and cells for both columns;
            // the template text uses the second column.
            SheetFields sheet;
            sheet.names = {QStringLiteral("手机"), QStringLiteral("姓名")};
            for (const QString &number : lines)
                sheet.rows.push_back(
                    {number, qsizetype(sheet.rows.size() + 2), {number, QStringLiteral("王") + number}});
            snapshot.fields = std::make_shared<const SheetFields>(sheet);
            snapshot.text = QStringLiteral("{姓名}您好");
        }
        QVERIFY(e->send(snapshot));

        QCOMPARE(m_observer.completions, 1);
        QCOMPARE(m_sentAt.size(), lines.size()); // every number once
        // Every row's text parses. The empty window contains any time, so the loop below passes
        // trivially for that row.
        const SendHours window = *SendHours::parse(hours);
        for (const QDateTime &at : std::as_const(m_sentAt))
            QVERIFY2(window.contains(at.time()), qPrintable(at.toString()));
        QCOMPARE(m_clock.waitedFor, waits);
        if (!waits.isEmpty()) {
            // Each listed row has one wait. Either the first send comes after it (a start before
            // opening), or the last send does (the window closed during the batch).
            QVERIFY(m_sentAt.constFirst() >= waits.constFirst() || m_sentAt.constLast() >= waits.constLast());
            // Exactly one log line per wait.
            QCOMPARE(m_observer.logLines.count(line), waits.size());
            // The window shows the wait, and its end.
            QCOMPARE(m_observer.waits, (QList<QDateTime>{waits.constFirst(), QDateTime()}));
        } else {
            QVERIFY(m_observer.waits.isEmpty());
        }
    }

    // Pause during the wait: the batch is paused, nothing went out; Continue
    // waits again and then sends everything. Shutdown ends the wait the same
    // way and the batch is left to be continued.
    void pauseAndShutdownEndTheWait()
    {
        m_clock.set(QTime(7, 59));
        auto e = engine(QStringLiteral("08:00-21:00"));
        BatchEngine *raw = e.get();
        // Captures the raw pointer, so the callback does not own the engine.
        m_clock.duringWait = [raw] { (void)raw->flipStop(); };
        QVERIFY(e->send({numbers(3), QStringLiteral("hi"), BatchChannel::Modem, 1, false}));
        QCOMPARE(e->state(), BatchState::Paused);
        QCOMPARE(m_observer.pauses, 1);
        QVERIFY(m_sentAt.isEmpty());

        m_clock.duringWait = {};
        QVERIFY(!e->togglePause()); // Continue
        QCOMPARE(m_clock.waitedFor.size(), 2);
        QCOMPARE(m_sentAt.size(), 3);
        QCOMPARE(m_observer.completions, 1);

        // Clears the first half's sends and counts, so the second half's checks see only its own.
        init();
        m_clock.set(QTime(7, 59));
        auto second = engine(QStringLiteral("08:00-21:00"));
        raw = second.get();
        // requestStop during the wait on the list route ends without completion, and sendNum stays
        // 0, so a later run starts from the first number.
        m_clock.duringWait = [raw] { raw->requestStop(); };
        QVERIFY(second->send({numbers(3), QStringLiteral("hi"), BatchChannel::Database, 1, true}));
        QVERIFY(m_sentAt.isEmpty());
        QCOMPARE(m_observer.completions, 0);
        QVERIFY(second->sendNum() == 0);
    }

    // A window the batch cannot read would send at any hour: nothing starts.
    void unreadableWindowRefusesTheBatch()
    {
        MessageBoxRecorder boxes;
        m_clock.set(QTime(12, 0));
        auto e = engine(QStringLiteral("8-21"));
        QVERIFY(e->send({numbers(3), QStringLiteral("hi"), BatchChannel::Modem, 1, false}));
        QVERIFY(m_sentAt.isEmpty());
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(boxes.texts().constFirst().startsWith(QStringLiteral("SMS.ini中的SendHours=8-21")));
        QCOMPARE(e->state(), BatchState::Idle);
    }
};

QTEST_GUILESS_MAIN(TestSendHours)
#include "tst_sendhours.moc"
