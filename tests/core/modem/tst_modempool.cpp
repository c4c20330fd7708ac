#include "batch/batchengine.h"
#include "modem/modempool.h"
#include "modemsimulator.h"
#include "platform/pumpwait.h"
#include "platform/wallclock.h"
#include "tempfolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

using Sim = ModemSimulator;

namespace {

constexpr ModemTimeouts kTimeouts{700, 700, 1500};
constexpr int kNumbers = 30;
// Every frame is answered this late, so that the modems' exchanges overlap.
constexpr int kAnswerMs = 60;

QStringList numberList()
{
    QStringList lines;
    for (int i = 0; i < kNumbers; ++i)
        lines << QStringLiteral("139000000%1").arg(i, 2, 10, QLatin1Char('0'));
    return lines;
}

// As the frames address the numbers.
QString addressed(const QString &number)
{
    return QStringLiteral("86") + number;
}

class Observer : public BatchObserver
{
public:
    QStringList logLines;
    QStringList paused;
    int completions = 0;
    void logLine(const QString &line) override { logLines << line; }
    void batchComplete(bool) override { ++completions; }
    void batchPaused(const QString &reason) override { paused << reason; }
};

// Three modems on pseudo-terminals as ports 1 to 3 of one pool, and a batch
// engine that keeps its journal and report in a program folder.
struct Pool
{
    std::array<Sim, 3> sims;
    QString missing3; // port 3's device when set: one that cannot be opened
    std::mutex mutex;
    QStringList poolLog; // the pool's own screen lines (from any thread)
    TempProgramFolder folder;
    Observer observer;
    ModemPool pool;
    BatchEngine engine;

    explicit Pool(QString port3 = {})
        : missing3(std::move(port3)),
          pool(
              {1, 2, 3},
              [this](const QString &line) {
                  const std::lock_guard lock(mutex);
                  poolLog << line;
              },
              kTimeouts,
              [this](int n) {
                  if (n == 3 && !missing3.isEmpty())
                      return missing3;
                  return n >= 1 && n <= 3 ? sims[size_t(n - 1)].devicePath() : QString();
              })
    {
        for (Sim &sim : sims)
            sim.setFrameAnswer(Sim::messageReference(kAnswerMs));
        BatchRoutes routes;
        routes.modem = &pool;
        engine.setRoutes(routes);
        engine.setObserver(&observer);
        engine.setRecordsFolder(folder.path());
    }

    bool send(const QString &text)
    {
        BatchSnapshot snapshot;
        snapshot.lines = numberList();
        snapshot.text = text;
        snapshot.channel = BatchChannel::Modem;
        snapshot.autoMode = true;
        return engine.send(snapshot);
    }

    // Every frame's number, over all modems.
    QStringList framesSent() const
    {
        QStringList all;
        for (const Sim &sim : sims)
            all << sim.numbers();
        return all;
    }

    QStringList lines() const
    {
        const std::lock_guard lock(const_cast<std::mutex &>(mutex));
        return poolLog;
    }

    // Report rows: number -> {channel, result}.
    QHash<QString, QStringList> report() const
    {
        QHash<QString, QStringList> rows;
        QFile file(engine.lastReport());
        if (!file.open(QIODevice::ReadOnly))
            return rows;
        const QStringList text = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < text.size(); ++i) {
            const QStringList fields = text.at(i).split(u',');
            rows.insert(fields.at(1), {fields.at(2), fields.at(3)});
        }
        return rows;
    }
};

} // namespace

class TestModemPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { ResetWaits(); }
    void portList_data();
    void portList();
    void spreadsEveryNumberOverOneModem_data();
    void spreadsEveryNumberOverOneModem();
    void modemLeavesThePool_data();
    void modemLeavesThePool();
    void noModemLeftPauses();
    void deliveryReportsOfEveryModem();
    void sendingWindowHoldsThePool();
};

void TestModemPool::initTestCase()
{
    SetTickMs(0);
    Sim probe;
    if (!probe.isValid())
        QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + probe.setupError()));
}

void TestModemPool::portList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<QString>("error"); // part of the message, empty for none
    QTest::newRow("absent") << QString() << QList<int>{} << QString();
    QTest::newRow("one") << QStringLiteral("2") << QList<int>{2} << QString();
    QTest::newRow("three, blanks") << QStringLiteral(" 1, 2 ,3") << QList<int>{1, 2, 3} << QString();
    QTest::newRow("not a number") << QStringLiteral("1,COM2") << QList<int>{} << QStringLiteral("“COM2”不是端口号");
    QTest::newRow("zero") << QStringLiteral("0,1") << QList<int>{} << QStringLiteral("“0”不是端口号");
    QTest::newRow("empty entry") << QStringLiteral("1,,2") << QList<int>{} << QStringLiteral("“”不是端口号");
    QTest::newRow("twice") << QStringLiteral("1,2,1") << QList<int>{} << QStringLiteral("端口1写了两次");
}

void TestModemPool::portList()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, ports);
    QFETCH(QString, error);
    QString why;
    QCOMPARE(ModemPortList(text, &why), ports);
    if (error.isEmpty())
        QVERIFY(why.isEmpty());
    else
        QVERIFY2(why.startsWith(QStringLiteral("SMS.ini: ModemPorts=")) && why.contains(error), qPrintable(why));
}

void TestModemPool::spreadsEveryNumberOverOneModem_data()
{
    QTest::addColumn<bool>("concatenated");
    QTest::newRow("text in pieces") << false;
    QTest::newRow("one concatenated message") << true;
}

void TestModemPool::spreadsEveryNumberOverOneModem()
{
    QFETCH(bool, concatenated);
    Pool p;
    // Modems of different speeds: the quick one takes more numbers, and a
    // later piece finds other modems free than the first did.
    for (int i = 0; i < 3; ++i)
        p.sims[size_t(i)].setFrameAnswer(Sim::messageReference(10 + 60 * i));
    p.pool.setLongSms({concatenated ? LongSmsMode::Concatenated : LongSmsMode::Pieces, false, 0});
    int reference = 7;
    p.pool.setReferenceStore({[&reference] { return reference; }, [&reference](int r) { reference = r; }});
    // Two SMS a number either way: two pieces of 70 units, or two parts.
    const QString text(100, QChar(0x4F60));
    QVERIFY(p.send(text));
    QCOMPARE(p.observer.completions, 1);
    QVERIFY2(p.observer.paused.isEmpty(), qPrintable(p.observer.paused.join(u'\n')));

    for (const QString &number : numberList()) {
        int modems = 0;
        for (const Sim &sim : p.sims) {
            const qsizetype frames = sim.numbers().count(addressed(number));
            QVERIFY2(frames == 0 || frames == 2, qPrintable(number));
            modems += frames > 0 ? 1 : 0;
        }
        QVERIFY2(modems == 1, qPrintable(number + QStringLiteral(" went through %1 modems").arg(modems)));
    }
    for (const Sim &sim : p.sims)
        QVERIFY2(!sim.numbers().isEmpty(), "every modem takes numbers");

    if (concatenated) {
        // Both parts of a message carry one reference, counted by its modem.
        for (const Sim &sim : p.sims) {
            const QList<Sim::Frame> frames = sim.frameRecords();
            for (qsizetype i = 0; i + 1 < frames.size(); i += 2) {
                QCOMPARE(frames.at(i).number, frames.at(i + 1).number);
                QCOMPARE(frames.at(i).concatReference, frames.at(i + 1).concatReference);
                QCOMPARE(frames.at(i).concatSequence, 1);
                QCOMPARE(frames.at(i + 1).concatSequence, 2);
            }
            if (frames.size() >= 4)
                QVERIFY(frames.at(0).concatReference != frames.at(2).concatReference);
        }
    }

    // The report names the modem of every number.
    const QHash<QString, QStringList> rows = p.report();
    QCOMPARE(rows.size(), kNumbers);
    for (int port = 1; port <= 3; ++port)
        for (const QString &number : p.sims[size_t(port - 1)].numbers()) {
            const QStringList row = rows.value(number.mid(2));
            QCOMPARE(row, (QStringList{ModemPortCaption(port), QStringLiteral("成功")}));
        }
}

void TestModemPool::modemLeavesThePool_data()
{
    QTest::addColumn<bool>("lineLost"); // port 2 loses its line after its third frame, else port 3 cannot be opened
    QTest::newRow("line lost mid-batch") << true;
    QTest::newRow("port cannot be opened") << false;
}

void TestModemPool::modemLeavesThePool()
{
    QFETCH(bool, lineLost);
    Pool p(lineLost ? QString() : QStringLiteral("/nonexistent/tty"));
    const int broken = lineLost ? 2 : 3;
    // The plug is pulled the moment port 2 has taken its third frame, well
    // before the frame's answer is due.
    std::atomic<bool> done{false};
    std::thread puller;
    if (lineLost)
        puller = std::thread([&p, &done] {
            while (!done) {
                if (p.sims[1].frames().size() >= 3) {
                    p.sims[1].unplug();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    const bool sent = p.send(QStringLiteral("你好"));
    done = true;
    if (puller.joinable())
        puller.join();
    QVERIFY(sent);
    QCOMPARE(p.observer.completions, 1); // the batch went on without the modem
    QVERIFY2(p.observer.paused.isEmpty(), qPrintable(p.observer.paused.join(u'\n')));

    // Every number went out once; the one whose frame went out without an
    // answer is never sent again.
    const QStringList frames = p.framesSent();
    QCOMPARE(frames.size(), kNumbers);
    QCOMPARE(QSet<QString>(frames.begin(), frames.end()).size(), kNumbers);
    const QString lost = lineLost ? p.sims[1].numbers().at(2).mid(2) : QString();
    if (lineLost)
        QCOMPARE(p.sims[1].numbers().size(), 3);
    else
        QVERIFY(p.sims[2].numbers().isEmpty());

    const QHash<QString, QStringList> rows = p.report();
    QCOMPARE(rows.size(), kNumbers);
    for (auto row = rows.cbegin(); row != rows.cend(); ++row)
        QCOMPARE(row.value().at(1), row.key() == lost ? QStringLiteral("可能已发送") : QStringLiteral("成功"));
    if (lineLost)
        QCOMPARE(rows.value(lost).at(0), ModemPortCaption(2));

    // One line names the modem that left; the summary counts the lost one apart.
    const QString port = ModemPortCaption(broken);
    QCOMPARE(p.lines().filter(port).size(), 1);
    QVERIFY2(p.lines().filter(port).first().contains(QStringLiteral("已退出本次发送")),
             qPrintable(p.lines().join(u'\n')));
    const QString summary =
        lineLost ? BatchEngine::summaryText(kNumbers - 1, 0, 1) : BatchEngine::summaryText(kNumbers, 0);
    QVERIFY2(p.observer.logLines.filter(summary).size() == 1, qPrintable(p.observer.logLines.join(u'\n')));
}

void TestModemPool::noModemLeftPauses()
{
    // Every modem loses its line at its first frame: the batch pauses, each
    // of the three numbers "可能已发送" is never sent again, and Continue (the
    // modems back) goes on from the fourth.
    Pool p;
    for (Sim &sim : p.sims)
        sim.unplugOnReceiving("\x1A");
    QVERIFY(p.send(QStringLiteral("你好")));
    QCOMPARE(p.observer.completions, 0);
    QCOMPARE(p.observer.paused.size(), 1);
    QVERIFY2(p.observer.paused.first().contains(QStringLiteral("可能已发送")), qPrintable(p.observer.paused.first()));
    QCOMPARE(p.engine.sendNum(), 3);
    const QStringList lost = p.framesSent();
    QCOMPARE(lost.size(), 3);
    const QHash<QString, QStringList> rows = p.report();
    for (const QString &number : lost)
        QCOMPARE(rows.value(number.mid(2)).at(1), QStringLiteral("可能已发送"));

    // Continue with the modems still gone: nothing goes out again, the
    // batch pauses at the fourth number, which is not sent.
    QVERIFY(!p.engine.togglePause()); // "继续"
    QCOMPARE(p.observer.paused.size(), 2);
    QCOMPARE(p.framesSent(), lost);
    QCOMPARE(p.engine.sendNum(), 3);
}

void TestModemPool::deliveryReportsOfEveryModem()
{
    // Every modem reports its numbers delivered a little after their frames;
    // the pool reads the reports on each port after the pass, and tells the
    // end of the wait once, with the counts of all modems.
    Pool p;
    for (Sim &sim : p.sims)
        sim.setAutoStatusReport(0, 100);
    p.pool.setStatusReport(true);
    p.pool.setLongSms({LongSmsMode::Pieces, false, 1});
    QList<DeliveryCounts> finished;
    DeliveryCounts last;
    std::mutex countsMutex;
    DeliveryEvents events;
    events.counts = [&](const DeliveryCounts &counts, bool) {
        const std::lock_guard lock(countsMutex);
        last = counts;
    };
    events.finished = [&finished](const DeliveryCounts &counts) { finished << counts; };
    p.pool.setDeliveryEvents(events);
    QVERIFY(p.send(QStringLiteral("你好")));
    QCOMPARE(p.observer.completions, 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first().delivered, kNumbers);
    QCOMPARE(finished.first().waiting, 0);
    QVERIFY(!p.pool.isListening());
    QTest::qWait(300); // no second end of the wait follows
    QCOMPARE(finished.size(), 1);
    for (const QString &number : numberList())
        QVERIFY2(p.pool.deliveryOutcomeFor(number).startsWith(QStringLiteral("已送达")), qPrintable(number));
    for (const Sim &sim : p.sims)
        QVERIFY(!sim.numbers().isEmpty());
}

QTEST_GUILESS_MAIN(TestModemPool)
// A minute before the sending window opens: no modem of the pool takes a
// number until it does, then every number goes out once.
void TestModemPool::sendingWindowHoldsThePool()
{
    struct Clock : WallClock
    {
        qint64 ms = QDateTime(QDate(2026, 12, 15), QTime(7, 59)).toMSecsSinceEpoch();
        QList<QDateTime> waitedFor;
        [[nodiscard]] qint64 nowMs() const override { return ms; }
        bool waitUntil(const QDateTime &when, const std::function<bool()> &) override
        {
            waitedFor << when;
            ms = std::max(ms, when.toMSecsSinceEpoch());
            return true;
        }
    } clock;
    Pool p;
    p.engine.setClock(&clock);
    p.engine.setSendHoursSource([] { return QStringLiteral("08:00-21:00"); });
    QVERIFY(p.send(QStringLiteral("hi")));
    QCOMPARE(p.observer.completions, 1);
    QCOMPARE(clock.waitedFor, QList<QDateTime>{QDateTime(QDate(2026, 12, 15), QTime(8, 0))});
    QStringList sent = p.framesSent();
    sent.sort();
    QStringList expected;
    for (const QString &number : numberList())
        expected << addressed(number);
    expected.sort();
    QCOMPARE(sent, expected);
}

#include "tst_modempool.moc"
