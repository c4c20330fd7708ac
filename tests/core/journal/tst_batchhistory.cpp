// The history of batches: the summary written beside each report, and what
// the history makes of reports with a summary, without one, or with one that
// is damaged or belongs to an earlier write of the report.

#include "journal/batchhistory.h"
#include "journal/batchrecords.h"
#include "journal/journalwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime kStart(QDate(2026, 3, 1), QTime(9, 0, 0));
const qint64 kT0 = kStart.toSecsSinceEpoch();

LineState State(LineResult result, qint64 time, const QString &reason = {}, quint16 piece = 1)
{
    return {result, result == LineResult::Untouched ? quint16(0) : piece, 0, time, reason};
}

// A batch in two pieces with one number of every kind, and a blank line.
JournalContent Fixture()
{
    JournalContent c;
    c.ok = c.headerComplete = true;
    c.header.channel = JournalChannel::Modem;
    c.header.caption = QStringLiteral("短信猫");
    c.header.started = kStart.toString(Qt::ISODate);
    c.header.text = QStringLiteral("明天上午九点\r\n在三楼会议室开会,请准时参加。带上上周的报表和笔记本电脑");
    c.header.pieces = 2;
    c.header.lines = {
        QStringLiteral("13900000001"),       QStringLiteral("13900000002"), QString(),
        QStringLiteral("+86 139,0000 0003"), QStringLiteral("13900000004"), QStringLiteral("13900000005"),
        QStringLiteral("13900000006"),       QStringLiteral("13900000007"), QStringLiteral("13900000008")};
    c.overall = {State(LineResult::Sent, kT0 + 5),
                 State(LineResult::Sent, kT0 + 59),
                 State(LineResult::Untouched, 0),
                 State(LineResult::Failed, kT0 + 61, QStringLiteral("号码错误,\n\"=1+1\""), 2),
                 State(LineResult::MaybeSent, kT0 + 125, QStringLiteral("应答超时")),
                 State(LineResult::Pending, 0),
                 State(LineResult::NotSent, kT0 + 130, QString::fromUtf16(kOptedOutReason), 2),
                 State(LineResult::NotSent, kT0 + 131, QStringLiteral("余额不足")),
                 State(LineResult::Untouched, 0)};
    return c;
}

// What the history shows of the fixture.
BatchSummary Expected(const QString &reportPath)
{
    BatchSummary s;
    s.reportPath = reportPath;
    s.started = kStart;
    s.ended = QDateTime::fromSecsSinceEpoch(kT0 + 125);
    s.channel = QStringLiteral("短信猫");
    s.textStart = QStringLiteral("明天上午九点 在三楼会议室开会,请准时参加。带上上周的报表和…");
    s.numbers = 8;
    s.sent = 2;
    s.failed = 1;
    s.maybeSent = 2;
    s.notSent = 2;
    s.optedOut = 1;
    s.delivered = 1;
    s.perMinute = {{kT0 / 60, 2}, {kT0 / 60 + 1, 1}, {kT0 / 60 + 2, 1}};
    return s;
}

const QList<ReportColumn> kDeliveryColumn = {{QStringLiteral("送达"),
                                              [](const ReportRow &row) {
                                                  return row.line == 1 ? QStringLiteral("已送达 2026-03-01 09:00:20")
                                                                       : QStringLiteral("未送达(短信有效期已过)");
                                              },
                                              {}}};

QString WriteFixtureReport(const QString &folder, const JournalContent &c = Fixture())
{
    const QString path = ReportFolder(folder) + QStringLiteral("/20260301-090000 短信猫.csv");
    QString error;
    if (!WriteReport(c, path, &error, kDeliveryColumn))
        qWarning("%s", qPrintable(error));
    return path;
}

void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray Get(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestBatchHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Whatever state the summary is in, the history gives the report's
    // counts, and leaves a whole summary behind that the next read uses.
    void summaryOrReport_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("journalKept");
        QTest::addColumn<bool>("textKnown");
        QTest::newRow("summary as written") << "" << false << true;
        QTest::newRow("no summary, no journal") << "remove" << false << false;
        QTest::newRow("no summary, journal kept") << "remove" << true << true;
        QTest::newRow("summary cut short") << "truncate" << false << false;
        QTest::newRow("summary with a byte changed") << "flip" << false << false;
        QTest::newRow("summary not a summary") << "garbage" << false << false;
        QTest::newRow("summary empty") << "empty" << false << false;
        QTest::newRow("report written again since") << "stale" << false << false;
    }
    void summaryOrReport()
    {
        QFETCH(QString, change);
        QFETCH(bool, journalKept);
        QFETCH(bool, textKnown);
        QTemporaryDir dir;
        const QString report = WriteFixtureReport(dir.path());
        const QString summary = SummaryPathFor(report);
        QVERIFY(QFile::exists(report) && QFile::exists(summary));
        QCOMPARE(QFileInfo(summary).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
        BatchSummary expected = Expected(report);
        if (!textKnown)
            expected.textStart.clear();
        if (journalKept) {
            JournalHeader header = Fixture().header;
            std::unique_ptr<JournalWriter> journal = JournalWriter::create(JournalFolder(dir.path()), header, nullptr);
            QVERIFY(journal);
            (void)journal->finish(false);
        }
        QByteArray bytes = Get(summary);
        if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(summary));
        } else if (change == QLatin1String("truncate")) {
            Put(summary, bytes.left(bytes.size() / 2));
        } else if (change == QLatin1String("flip")) {
            const qsizetype at = bytes.indexOf("sent=2") + 5;
            bytes[at] = '7';
            Put(summary, bytes);
        } else if (change == QLatin1String("garbage")) {
            Put(summary, QByteArrayLiteral("\x00\xff sent=1\n"));
        } else if (change == QLatin1String("empty")) {
            Put(summary, {});
        } else if (change == QLatin1String("stale")) {
            // Another pass rewrote the report and its summary could not be
            // written: the old summary must not tell the old counts.
            Put(report, Get(report) + "9,13900000009,短信猫,成功,,2026-03-01 09:10:00,\r\n");
            ++expected.numbers;
            ++expected.sent;
            expected.ended = QDateTime::fromSecsSinceEpoch(kT0 + 600);
            expected.perMinute[kT0 / 60 + 10] = 1;
        }

        std::optional<BatchSummary> read = ReadBatchSummary(report, dir.path());
        QVERIFY(read);
        QCOMPARE(read->textStart, expected.textStart);
        QCOMPARE(read->perMinute, expected.perMinute);
        QVERIFY(*read == expected);

        // The summary is whole again, and from now on it alone is read: a
        // report of the same size and time that is no longer a report still
        // gives the batch.
        const QFileInfo before(report);
        const QDateTime modified = before.lastModified();
        Put(report, QByteArray(before.size(), 'x'));
        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(modified, QFileDevice::FileModificationTime));
        f.close();
        read = ReadBatchSummary(report, dir.path());
        QVERIFY(read);
        QVERIFY(*read == expected);
    }

    // A report that is not one of ours (no 结果 column, a result word not
    // ours) is left out rather than counted wrong.
    void foreignReportIsLeftOut()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(ReportFolder(dir.path())));
        const QString report = ReportFolder(dir.path()) + QStringLiteral("/20260301-090000 短信猫.csv");
        Put(report, QByteArrayLiteral("a,b\r\n1,2\r\n"));
        QVERIFY(!ReadBatchSummary(report, dir.path()));
        Put(report, QStringLiteral("\xFEFF行号,号码,通道,结果,原因,时间\r\n1,139,短信猫,大概,,\r\n").toUtf8());
        QVERIFY(!ReadBatchSummary(report, dir.path()));
        QVERIFY(!QFile::exists(SummaryPathFor(report)));
    }

    // The batches of the last KeepJournalDays days, oldest first; 0 keeps
    // every batch. Files with other names are no batches.
    void historyKeepsItsDays_data()
    {
        QTest::addColumn<int>("keepDays");
        QTest::addColumn<QStringList>("names");
        const QString old = QStringLiteral("20260101-080000 岚朵短信.csv");
        const QString recent = QStringLiteral("20260220-080000 短信猫.csv");
        const QString today = QStringLiteral("20260301-083000 上网通道1.csv");
        QTest::newRow("30 days") << 30 << QStringList{recent, today};
        QTest::newRow("all") << 0 << QStringList{old, recent, today};
    }
    void historyKeepsItsDays()
    {
        QFETCH(int, keepDays);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        const QString folder = ReportFolder(dir.path());
        QVERIFY(QDir().mkpath(folder));
        const QByteArray report = Get(WriteFixtureReport(dir.path()));
        // Written out of order, and a file the program did not write.
        for (const QString &name :
             {QStringLiteral("20260220-080000 短信猫.csv"), QStringLiteral("notes.csv"),
              QStringLiteral("20260301-083000 上网通道1.csv"), QStringLiteral("20260101-080000 岚朵短信.csv")})
            Put(folder + u'/' + name, report);
        QVERIFY(QFile::remove(folder + QStringLiteral("/20260301-090000 短信猫.csv")));
        const QList<BatchSummary> history =
            ReadBatchHistory(dir.path(), keepDays, QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
        QStringList read;
        for (const BatchSummary &s : history)
            read << QFileInfo(s.reportPath).fileName();
        QCOMPARE(read, names);
        QCOMPARE(history.last().channel, QStringLiteral("上网通道1"));
        QCOMPARE(history.last().started, QDateTime(QDate(2026, 3, 1), QTime(8, 30)));
        QCOMPARE(history.last().sent, 2);
    }
};

QTEST_GUILESS_MAIN(TestBatchHistory)
#include "tst_batchhistory.moc"
