// The progress of sms-send on standard error, on a clock the test moves.

#include "progressmeter.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

struct Meter
{
    std::chrono::steady_clock::time_point now{};
    QStringList writes;
    ProgressMeter meter;

    explicit Meter(bool terminal)
        : meter([this](const QString &text) { writes << text; }, terminal, [this] { return now; })
    {
        meter.setTimeStamp([] { return QStringLiteral("2026-03-01 08:00:00 "); });
    }
    [[nodiscard]] QStringList lines() const { return writes.join(QString()).split(u'\n', Qt::SkipEmptyParts); }
};

} // namespace

class TestProgressMeter : public QObject
{
    Q_OBJECT
private slots:
    void plainLinesEveryTenthOrTenSeconds();
    void terminalBarRedrawnInPlace();
    void terminalWidth_data();
    void terminalWidth();
    void texts_data();
    void texts();
};

void TestProgressMeter::plainLinesEveryTenthOrTenSeconds()
{
    Meter m(false);
    m.meter.passStarted(QStringLiteral("短信猫"), 1000);
    // 1000 numbers at 100 a second: a line at every tenth, none in between.
    for (int line = 1; line <= 1000; ++line) {
        m.meter.progress(line, 1000);
        m.now += 10ms;
    }
    m.meter.finish(1000);
    QStringList lines = m.lines();
    QCOMPARE(lines.size(), 10);
    // Each with its time stamp, for a log read later.
    QCOMPARE(lines.first(), QStringLiteral("2026-03-01 08:00:00 短信猫: 100/1000 (10%), 100条/秒, 剩余 0:09"));
    QCOMPARE(lines.last(), QStringLiteral("2026-03-01 08:00:00 短信猫: 1000/1000 (100%), 100条/秒"));
    QVERIFY(!m.writes.join(QString()).contains(u'\r'));

    // A slow channel: a line every 10 s even when the tenth is not reached.
    Meter slow(false);
    slow.meter.passStarted(QStringLiteral("岚朵短信"), 1000);
    for (int line = 1; line <= 40; ++line) {
        slow.meter.progress(line, 1000);
        slow.now += 1s;
    }
    lines = slow.lines();
    QCOMPARE(lines.size(), 3); // at 10 s, 20 s and 30 s
    QCOMPARE(lines.at(0), QStringLiteral("2026-03-01 08:00:00 岚朵短信: 10/1000 (1%), 1.0条/秒, 剩余 16:30"));
    // A failure line stands on its own.
    slow.meter.printLine(QStringLiteral("13900000002 发送失败: 号码已退订"));
    QCOMPARE(slow.lines().last(), QStringLiteral("13900000002 发送失败: 号码已退订"));
}

void TestProgressMeter::terminalBarRedrawnInPlace()
{
    Meter m(true);
    m.meter.passStarted(QStringLiteral("短信猫"), 4);
    m.meter.progress(1, 4);
    m.now += 1s;
    m.meter.progress(2, 4);
    m.now += 10ms; // within the redraw interval: not drawn
    m.meter.progress(3, 4);
    QCOMPARE(m.writes.size(), 2);
    QCOMPARE(m.writes.last(),
             QStringLiteral("\r\x1b[K短信猫: [#######-----------------------] 1/4 (25%), 1.0条/秒, 剩余 0:03"));
    // A failure clears the bar, stands on its own line, and the bar comes back.
    m.meter.printLine(QStringLiteral("13900000002 发送失败: ERROR"));
    QCOMPARE(m.writes.mid(2, 2),
             (QStringList{QStringLiteral("\r\x1b[K"), QStringLiteral("13900000002 发送失败: ERROR\n")}));
    QVERIFY(m.writes.at(4).startsWith(QStringLiteral("短信猫: [")));
    m.now += 1s;
    m.meter.finish(4);
    QCOMPARE(m.writes.at(m.writes.size() - 2),
             QStringLiteral("\r\x1b[K短信猫: [##############################] 4/4 (100%), 2.0条/秒"));
    QCOMPARE(m.writes.last(), QStringLiteral("\n"));
}

void TestProgressMeter::terminalWidth_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("line");
    const QString counts = QStringLiteral("250/1000 (25%), 1.0条/秒, 剩余 12:30");
    QTest::newRow("wide terminal: the whole bar")
        << 120 << QStringLiteral("岚朵短信: [#######-----------------------] ") + counts;
    // 60 columns: 10 for the caption, 36 for the counts, 3 around the bar, one kept free.
    QTest::newRow("60 columns: a shorter bar") << 60 << QStringLiteral("岚朵短信: [##--------] ") + counts;
    QTest::newRow("50 columns: no bar") << 50 << QStringLiteral("岚朵短信: ") + counts;
    QTest::newRow("30 columns: the end cut") << 30 << QStringLiteral("岚朵短信: 250/1000 (25%), 1.0");
}

// The bar never runs past the terminal's width (a wrapped line cannot be
// redrawn in place), and a new width redraws it.
void TestProgressMeter::terminalWidth()
{
    QFETCH(int, columns);
    QFETCH(QString, line);
    Meter m(true);
    m.meter.passStarted(QStringLiteral("岚朵短信"), 1000);
    m.meter.progress(1, 1000);
    m.now += 250s;
    m.meter.progress(251, 1000);
    const qsizetype before = m.writes.size();
    m.meter.setWidth(columns);
    QCOMPARE(m.writes.size(), before + 1);
    QCOMPARE(m.writes.last(), QStringLiteral("\r\x1b[K") + line);
    QVERIFY(ProgressMeter::columnsOf(line) < columns);
    // A line of its own: the bar comes back as it was.
    m.meter.printLine(QStringLiteral("13900000002 发送失败: ERROR"));
    QCOMPARE(m.writes.last(), line);
    // A stop before the first line is reported as line 0: nothing done, the bar whole.
    m.meter.progress(0, 1000);
    m.meter.printLine(QStringLiteral("x"));
    QVERIFY2(m.writes.last().contains(QStringLiteral("0/1000 (0%)")) || columns < 40, qPrintable(m.writes.last()));
    QVERIFY(ProgressMeter::columnsOf(m.writes.last()) < columns);
}

void TestProgressMeter::texts_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << qint64(9) << QStringLiteral("0:09");
    QTest::newRow("minutes") << qint64(754) << QStringLiteral("12:34");
    QTest::newRow("hours") << qint64(3 * 3600 + 62) << QStringLiteral("3:01:02");
}

void TestProgressMeter::texts()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(ProgressMeter::durationText(std::chrono::seconds(seconds)), text);
    QCOMPARE(ProgressMeter::rateText(2.04), QStringLiteral("2.0条/秒"));
    QCOMPARE(ProgressMeter::rateText(1234.6), QStringLiteral("1235条/秒"));
}

QTEST_GUILESS_MAIN(TestProgressMeter)
#include "tst_progressmeter.moc"
