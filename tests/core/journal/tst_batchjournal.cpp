// The journal of a batch: what the reader makes of files cut off anywhere,
// what a resume sends and what it never sends again, and the report.

#include "batch/batchengine.h"
#include "fakechannel.h"
#include "filesizelimit.h"
#include "journal/batchhistory.h"
#include "journal/batchrecords.h"
#include "journal/journalreader.h"
#include "journal/journalwriter.h"
#include "platform/batchlock.h"
#include "platform/pumpwait.h"
#include "runlog/runlog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Screen lines, for the checks on what the operator is told.
class ScreenObserver : public BatchObserver
{
public:
    QStringList lines;
    void logLine(const QString &line) override { lines << line; }
};

QString JournalIn(const QString &folder)
{
    const QFileInfoList files = QDir(JournalFolder(folder)).entryInfoList(QDir::Files);
    return files.size() == 1 ? files.first().filePath() : QString();
}

// Offsets just past each record after the header.
QList<qsizetype> RecordEnds(const QByteArray &bytes)
{
    QList<qsizetype> ends;
    const qsizetype begin = bytes.indexOf("\nbegin\n") + 7;
    for (qsizetype at = begin; at < bytes.size();) {
        const qsizetype lf = bytes.indexOf('\n', at);
        if (lf < 0)
            break;
        ends << lf + 1;
        at = lf + 1;
    }
    return ends;
}

QList<LineResult> Results(const std::vector<LineState> &states)
{
    QList<LineResult> r;
    for (const LineState &s : states)
        r << s.result;
    return r;
}

const QStringList kList = {QStringLiteral("13900000001"), QStringLiteral("13900000002"), QString(),
                           QStringLiteral("13900000003"), QStringLiteral("13900000004"), QStringLiteral("13900000005")};

// A list longer than the parts a report is read in.
constexpr int kLongList = 70001;

// The header of a modem batch over kList started at 2026-01-01 12:00:00.
JournalHeader ModemHeader()
{
    JournalHeader h;
    h.caption = QStringLiteral("短信猫");
    h.text = QStringLiteral("明天上午九点开会");
    h.started = QStringLiteral("2026-01-01T12:00:00");
    h.lines = kList;
    return h;
}

// A finished modem batch over kList: line 4 fails with a reason that needs
// escaping, the others are sent.
QByteArray ReferenceJournal(QTemporaryDir &dir)
{
    FakeChannel modem;
    modem.scriptNumber(QStringLiteral("13900000003"), SendResult::failed(QStringLiteral("号码错误,\n\"=1+1\"")));
    BatchRoutes routes;
    routes.modem = &modem;
    BatchEngine engine(routes);
    engine.setRecordsFolder(dir.path());
    BatchSnapshot s{kList, QStringLiteral("明天上午九点开会"), BatchChannel::Modem, 1, true};
    (void)engine.send(s);
    // The batch ends before its journal is settled (synced, cut, renamed).
    engine.waitForRecords();
    QFile file(JournalIn(dir.path()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestBatchJournal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SetTickMs(0); }

    void completeJournalReadsBack()
    {
        QTemporaryDir dir;
        const QByteArray bytes = ReferenceJournal(dir);
        QVERIFY(JournalIn(dir.path()).endsWith(kFinishedJournalSuffix));
        const JournalContent c = ParseJournal(bytes);
        QVERIFY(c.ok && c.headerComplete);
        QVERIFY(!c.torn);
        QCOMPARE(c.end, JournalEnd::Complete);
        QCOMPARE(c.header.lines, kList);
        QCOMPARE(c.header.caption, QStringLiteral("短信猫"));
        QCOMPARE(c.header.text, QStringLiteral("明天上午九点开会"));
        QCOMPARE(Results(c.overall), (QList<LineResult>{LineResult::Sent, LineResult::Sent, LineResult::Untouched,
                                                        LineResult::Failed, LineResult::Sent, LineResult::Sent}));
        QCOMPARE(c.overall[3].reason, QStringLiteral("号码错误,\n\"=1+1\""));
        QVERIFY(c.overall[0].time > 0);
        QCOMPARE(c.position, 6);
        QCOMPARE(c.successes, 4);
        // The records beyond the list: about four bytes a number.
        QVERIFY(bytes.size() - bytes.indexOf("\nbegin\n") < 80);
    }

    // The list's lines go into the header by a fast copy when they are
    // printable ASCII without a backslash (checked eight characters at a
    // time) and through the escaping otherwise: each comes back as it went in.
    void listLineReadsBack_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << QString();
        QTest::newRow("7 characters") << QStringLiteral("1390000");
        QTest::newRow("8 characters") << QStringLiteral("13900000");
        QTest::newRow("11 characters") << QStringLiteral("13900000000");
        QTest::newRow("DEL is printable here") << QStringLiteral("1390000000\x7f");
        QTest::newRow("backslash first") << QStringLiteral("\\1390000");
        QTest::newRow("backslash last of 16") << QStringLiteral("139000000000000\\");
        QTest::newRow("tab at 3") << QStringLiteral("139\t0000000");
        QTest::newRow("NUL at 4") << QString::fromUtf16(u"1390\u00000000000", 11);
        QTest::newRow("CR LF last") << QStringLiteral("139000000\r\n");
        QTest::newRow("U+0080 in the overlap") << QStringLiteral("13900000\u0080");
        // Low byte printable: only the whole character tells.
        QTest::newRow("U+0131") << QStringLiteral("1390013\u0131000");
        QTest::newRow("U+3139 short") << QStringLiteral("139\u3139");
        QTest::newRow("full-width digits") << QStringLiteral("１３９００００００００");
        QTest::newRow("a name after the number") << QStringLiteral("13900000000 张三");
        QTest::newRow("surrogate pair last") << QStringLiteral("1390000000😀");
    }

    void listLineReadsBack()
    {
        QFETCH(QString, line);
        QTemporaryDir dir;
        JournalHeader h;
        h.text = QStringLiteral("明天上午九点开会");
        h.started = QStringLiteral("2026-01-01T12:00:00");
        h.lines = {line, QStringLiteral("13900000001"), line};
        QString error;
        std::unique_ptr<JournalWriter> w = JournalWriter::create(dir.path(), h, &error);
        QVERIFY2(w, qPrintable(error));
        const JournalContent c = ReadJournal(w->finish(true));
        QVERIFY(c.ok && c.headerComplete);
        QCOMPARE(c.header.lines, h.lines);
    }

    // A personalised batch's values are written into the header straight
    // from the rows: each line's bytes are those of its values joined and
    // escaped (JoinJournalValues, EscapeJournalText), and they read back.
    void valuesReadBack_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("readsBack"); // a lone surrogate comes back as U+FFFD
        QTest::newRow("plain") << QStringList{"张三", "12", "3"} << true;
        QTest::newRow("empty values") << QStringList{"", "x", ""} << true;
        QTest::newRow("backslashes") << QStringList{"\\", "a\\b\\", "\\t"} << true;
        QTest::newRow("tab, LF, CR") << QStringList{"a\tb", "c\nd", "e\r\nf"} << true;
        QTest::newRow("NUL and controls")
            << QStringList{QString::fromUtf16(u"a\u0000b", 3), "\x01\x1f\x7f", "x"} << true;
        QTest::newRow("UTF-8 lengths") << QStringList{"\u0080\u07ff", "\u0800\uffff", "😀"} << true;
        QTest::newRow("lone surrogates") << QStringList{QString(QChar(0xd83d)), QString(QChar(0xde00)) + "x",
                                                        QString(QChar(0xd83d)) + QChar(0xd83d)}
                                         << false;
        QTest::newRow("longer than a write piece") << QStringList{QString(300000, u'字'), "\\", "x"} << true;
    }

    void valuesReadBack()
    {
        QFETCH(QStringList, values);
        QFETCH(bool, readsBack);
        QTemporaryDir dir;
        JournalHeader h;
        h.text = QStringLiteral("{a}{b}{c}");
        h.started = QStringLiteral("2026-01-01T12:00:00");
        h.lines = {QStringLiteral("13900000001"), QString(), QStringLiteral("13900000002")};
        h.personal = PersonalValues::fromLines({"a", "b", "c"}, {values, {}, {"1", "2", "3"}});
        QString error;
        std::unique_ptr<JournalWriter> w = JournalWriter::create(dir.path(), h, &error);
        QVERIFY2(w, qPrintable(error));
        const QString path = w->finish(true);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QByteArray block =
            "fields 3\na\nb\nc\n" + EscapeJournalText(JoinJournalValues(values)) + "\n\n1\t2\t3\nbegin\n";
        QVERIFY(bytes.contains(block));
        if (!readsBack)
            return;
        const JournalContent c = ReadJournal(path);
        QVERIFY(c.ok && c.headerComplete);
        QCOMPARE(c.header.personal.valuesOf(0), values);
        QCOMPARE(c.header.personal.valuesOf(1), QStringList());
        QCOMPARE(c.header.personal.valuesOf(2), QStringList({"1", "2", "3"}));
    }

    // Batches of the same second on the same channel: each journal takes a
    // name no journal of the folder has, open or finished.
    void journalNamesNeverClash_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("none") << QStringList{} << QStringLiteral(".open");
        QTest::newRow("an open one") << QStringList{QStringLiteral(".open")} << QStringLiteral("-2.open");
        QTest::newRow("a finished one") << QStringList{QStringLiteral(".journal")} << QStringLiteral("-2.open");
        QTest::newRow("open, and -2 finished")
            << QStringList{QStringLiteral(".open"), QStringLiteral("-2.journal")} << QStringLiteral("-3.open");
    }

    void journalNamesNeverClash()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("20260101-120000 短信猫"));
        for (const QString &end : existing) {
            QFile f(base + end);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const JournalHeader h = ModemHeader();
        QString error;
        std::unique_ptr<JournalWriter> w = JournalWriter::create(dir.path(), h, &error);
        QVERIFY2(w, qPrintable(error));
        QCOMPARE(w->path(), base + chosen);
        w->close();
    }

    // A list longer than the writer's pieces of the header: lines to escape
    // from some line on, and a line longer than a piece.
    void longListReadsBack_data()
    {
        QTest::addColumn<int>("escapedFrom"); // every 97th line from here on needs escaping
        QTest::addColumn<int>("longLine");    // a line of three million characters here
        QTest::newRow("all plain") << 200000 << -1;
        QTest::newRow("escapes from the middle on, long line after") << 100000 << 150000;
        QTest::newRow("escapes throughout, long line in the middle") << 0 << 100000;
        QTest::newRow("long line before the middle") << 200000 << 99999;
    }

    void longListReadsBack()
    {
        QFETCH(int, escapedFrom);
        QFETCH(int, longLine);
        QTemporaryDir dir;
        JournalHeader h;
        h.text = QStringLiteral("明天上午九点开会");
        h.started = QStringLiteral("2026-01-01T12:00:00");
        for (int i = 0; i < 200000; ++i)
            h.lines << (i >= escapedFrom && i % 97 == 0 ? QStringLiteral("号码%1\\").arg(i)
                                                        : QString::number(13900000000LL + i));
        if (longLine >= 0)
            h.lines[longLine] = QString(3 * 1024 * 1024, u'7');
        QString error;
        std::unique_ptr<JournalWriter> w = JournalWriter::create(dir.path(), h, &error);
        QVERIFY2(w, qPrintable(error));
        w->handingOver(1, 1);
        w->outcome(JournalOutcome::Sent);
        const JournalContent c = ReadJournal(w->finish(true));
        QVERIFY(c.ok && c.headerComplete && !c.torn);
        QCOMPARE(c.end, JournalEnd::Complete);
        QCOMPARE(c.header.lines.size(), h.lines.size());
        QVERIFY(c.header.lines == h.lines);
        QCOMPARE(c.overall[0].result, LineResult::Sent);
    }

    // Cut the journal at points of interest: what a crash or a power cut
    // leaves behind. The suffix is what follows the cut on the disk.
    void tornJournal_data()
    {
        QTest::addColumn<int>("record");     // cut after this many records (-1: inside the header)
        QTest::addColumn<int>("extraBytes"); // bytes of the next record kept (a torn record)
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("header");
        QTest::addColumn<int>("position");
        QTest::addColumn<QList<LineResult>>("results");
        using R = LineResult;
        const QList<R> none(6, R::Untouched);
        QTest::newRow("inside the header") << -1 << 0 << QByteArray() << false << 0 << QList<R>();
        QTest::newRow("header only") << 0 << 0 << QByteArray() << true << 0 << none;
        QTest::newRow("header, zeros of the mapping") << 0 << 0 << QByteArray(4096, '\0') << true << 0 << none;
        // records: p1, h, t, s (line 1), h, s (line 2), h4, f... (line 4)
        QTest::newRow("piece record torn") << 0 << 1 << QByteArray() << true << 0 << none;
        QTest::newRow("after handing over line 1")
            << 2 << 0 << QByteArray() << true << 1
            << QList<R>{R::Pending, R::Untouched, R::Untouched, R::Untouched, R::Untouched, R::Untouched};
        QTest::newRow("time stamp torn") << 2 << 3 << QByteArray(100, '\0') << true << 1
                                         << QList<R>{R::Pending,   R::Untouched, R::Untouched,
                                                     R::Untouched, R::Untouched, R::Untouched};
        QTest::newRow("line 1 sent") << 4 << 0 << QByteArray() << true << 1
                                     << QList<R>{R::Sent,      R::Untouched, R::Untouched,
                                                 R::Untouched, R::Untouched, R::Untouched};
        QTest::newRow("line 4 handed over, its failure torn")
            << 7 << 5 << QByteArray() << true << 4
            << QList<R>{R::Sent, R::Sent, R::Untouched, R::Pending, R::Untouched, R::Untouched};
        QTest::newRow("garbage after line 2")
            << 6 << 0 << QByteArray("\x01zz\nh\ns\n") << true << 2
            << QList<R>{R::Sent, R::Sent, R::Untouched, R::Untouched, R::Untouched, R::Untouched};
        QTest::newRow("an outcome with nothing handed over ends it")
            << 6 << 0 << QByteArray("s\nh\ns\n") << true << 2
            << QList<R>{R::Sent, R::Sent, R::Untouched, R::Untouched, R::Untouched, R::Untouched};
    }

    void tornJournal()
    {
        QFETCH(int, record);
        QFETCH(int, extraBytes);
        QFETCH(QByteArray, tail);
        QFETCH(bool, header);
        QFETCH(int, position);
        QFETCH(QList<LineResult>, results);
        QTemporaryDir dir;
        const QByteArray bytes = ReferenceJournal(dir);
        const QList<qsizetype> ends = RecordEnds(bytes);
        const qsizetype headerEnd = bytes.indexOf("\nbegin\n") + 7;
        qsizetype cut = record < 0 ? headerEnd / 2 : (record == 0 ? headerEnd : ends.at(record - 1));
        cut += extraBytes;
        const QByteArray kept = bytes.left(cut) + tail;
        const JournalContent c = ParseJournal(kept);
        QVERIFY(c.ok);
        QCOMPARE(c.headerComplete, header);
        QCOMPARE(c.end, JournalEnd::Open);
        if (!header)
            return;
        QCOMPARE(c.torn, extraBytes > 0 || !tail.isEmpty());
        QCOMPARE(c.position, position);
        QCOMPARE(Results(c.current), results);
        // What is valid reads the same without the rest.
        const JournalContent valid = ParseJournal(kept.left(c.validLength));
        QVERIFY(!valid.torn);
        QCOMPARE(Results(valid.current), results);
    }

    // Records that hand over lines which already have their outcome: the
    // journal is damaged, and each line keeps its first outcome. A line that
    // came back unsent is handed over again by right.
    void overlappingHandOvers_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<int>("successes");
        QTest::addColumn<QList<LineResult>>("results");
        QTest::addColumn<bool>("damaged");
        using R = LineResult;
        QTest::newRow("each line once") << QByteArray("h\ns\nh-3\ns\n") << 3 << QList<R>{R::Sent, R::Sent, R::Sent}
                                        << false;
        QTest::newRow("unsent, then sent")
            << QByteArray("h\nnbusy\nh1\ns\n") << 1 << QList<R>{R::Sent, R::Untouched, R::Untouched} << false;
        QTest::newRow("ranges overlap") << QByteArray("h\ns\nh-3\ns\nh1-3\ns\n") << 3
                                        << QList<R>{R::Sent, R::Sent, R::Sent} << true;
        QTest::newRow("a failure stays a failure")
            << QByteArray("h\nfbad\nh1-2\ns\n") << 1 << QList<R>{R::Failed, R::Sent, R::Untouched} << true;
        QTest::newRow("no outcome, handed over again")
            << QByteArray("h2\nh2\ns\n") << 0 << QList<R>{R::Untouched, R::Pending, R::Untouched} << true;
    }

    void overlappingHandOvers()
    {
        QFETCH(QByteArray, records);
        QFETCH(int, successes);
        QFETCH(QList<LineResult>, results);
        QFETCH(bool, damaged);
        const QByteArray bytes = "SMSJOURNAL 1\nchannel modem\ncaption x\ngroup 1\nstarted 2026-01-01T12:00:00\n"
                                 "text t\nlines 3\n13900000001\n13900000002\n13900000003\nbegin\n" +
                                 records;
        const JournalContent c = ParseJournal(bytes);
        QVERIFY(c.headerComplete && !c.torn);
        QCOMPARE(c.damaged, damaged);
        QCOMPARE(c.successes, successes);
        QCOMPARE(Results(c.current), results);

        // The resume reads it the same way and says it is damaged.
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(JournalFolder(dir.path())));
        QFile file(JournalFolder(dir.path()) + QStringLiteral("/20260101-120000 x.open"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const std::optional<UnfinishedJournal> u = FindUnfinishedJournal(dir.path());
        QVERIFY(u.has_value());
        QCOMPARE(u->sentCount + u->remainingCount, 3);
        FakeChannel modem;
        ScreenObserver screen;
        BatchRoutes routes;
        routes.modem = &modem;
        BatchEngine engine(routes, &screen);
        engine.setRecordsFolder(dir.path());
        QVERIFY(engine.send(ResumeSnapshot(*u, true)));
        QCOMPARE(screen.lines.join(u'\n').contains(QStringLiteral("有损坏")), damaged);
        // A line with an outcome, first or not, never goes out again.
        for (const QString &number : modem.numbersSent())
            QCOMPARE(results.at(number.right(1).toInt() - 1), LineResult::Untouched);
    }

    // Several handings over open at once (requests in flight): outcomes name
    // their handing over with "@", in any order; the resume goes on from the
    // first line without its final outcome, and the ones left open are listed.
    void handOversInFlight_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<bool>("torn");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QList<LineResult>>("results");
        using R = LineResult;
        const R u = R::Untouched;
        // Line 3 of the reference list is empty: lines 1, 2 and 4 go.
        QTest::newRow("answers out of order") << QByteArray("h\nh\nh4\n@2\ns\n@1\nfno\n@4\ns\n") << false << 4 << 0
                                              << QList<R>{R::Failed, R::Sent, u, R::Sent, u, u};
        QTest::newRow("killed with two open")
            << QByteArray("h\nh\nh4\n@2\ns\n") << false << 4 << 2 << QList<R>{R::Pending, R::Sent, u, R::Pending, u, u};
        QTest::newRow("unsent before lines sent: the pass goes on there")
            << QByteArray("h\nh\nh4\n@1\nnrefused\n@2\ns\n@4\ns\n") << false << 0 << 0
            << QList<R>{R::NotSent, R::Sent, u, R::Sent, u, u};
        QTest::newRow("busy, then sent again") << QByteArray("h\nh\n@1\nnbusy\n@2\ns\nh1\ns\n") << false << 2 << 0
                                               << QList<R>{R::Sent, R::Sent, u, u, u, u};
        QTest::newRow("an outcome without a name: the last handing over")
            << QByteArray("h\nh\ns\n") << false << 2 << 1 << QList<R>{R::Pending, R::Sent, u, u, u, u};
        QTest::newRow("a name of nothing open ends it")
            << QByteArray("h\ns\n@1\ns\n") << true << 1 << 0 << QList<R>{R::Sent, u, u, u, u, u};
    }

    void handOversInFlight()
    {
        QFETCH(QByteArray, records);
        QFETCH(bool, torn);
        QFETCH(int, position);
        QFETCH(int, pending);
        QFETCH(QList<LineResult>, results);
        QTemporaryDir dir;
        const QByteArray bytes = ReferenceJournal(dir);
        const qsizetype headerEnd = bytes.indexOf("\nbegin\n") + 7;
        const JournalContent c = ParseJournal(bytes.left(headerEnd) + "p1\n" + records);
        QVERIFY(c.ok);
        QCOMPARE(c.torn, torn);
        QCOMPARE(c.position, position);
        QCOMPARE(int(c.pending.size()), pending);
        QCOMPARE(Results(c.current), results);
    }

    // Every byte cut of the reference journal: never a crash, never a line
    // that reads as done when it was not.
    void everyByteCut()
    {
        QTemporaryDir dir;
        const QByteArray bytes = ReferenceJournal(dir);
        const JournalContent full = ParseJournal(bytes);
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            const JournalContent c = ParseJournal(bytes.left(cut));
            if (!c.headerComplete)
                continue;
            QVERIFY(c.validLength <= cut);
            for (size_t i = 0; i < c.current.size(); ++i) {
                const LineResult r = c.current[i].result;
                QVERIFY2(r == LineResult::Untouched || r == LineResult::Pending || r == full.current[i].result,
                         qPrintable(QStringLiteral("cut %1 line %2").arg(cut).arg(i + 1)));
            }
        }
        QCOMPARE(ParseJournal(QByteArray("SMSJOURNAL 2\n")).ok, false);
    }

    void resumeDecision_data()
    {
        QTest::addColumn<LineResult>("state");
        QTest::addColumn<bool>("sendAgain");
        QTest::addColumn<QString>("reported");
        QTest::newRow("never handed over") << LineResult::Untouched << true << QStringLiteral("未发送");
        QTest::newRow("came back unsent") << LineResult::NotSent << true << QStringLiteral("未发送");
        QTest::newRow("sent") << LineResult::Sent << false << QStringLiteral("成功");
        QTest::newRow("failed") << LineResult::Failed << false << QStringLiteral("失败");
        QTest::newRow("channel: may have gone out") << LineResult::MaybeSent << false << QStringLiteral("可能已发送");
        QTest::newRow("handed over, no outcome") << LineResult::Pending << false << QStringLiteral("可能已发送");
    }

    void resumeDecision()
    {
        QFETCH(LineResult, state);
        QFETCH(bool, sendAgain);
        QFETCH(QString, reported);
        QCOMPARE(SendOnResume(state), sendAgain);
        QCOMPARE(ReportResultText(state), reported);
    }

    // A crash after a handing over: the resume sends the rest once, never
    // the number that may have gone out, and the report has every number.
    void resumeAfterCrash_data()
    {
        QTest::addColumn<int>("channel"); // BatchChannel
        QTest::addColumn<int>("groupSize");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("crashAtCall");    // the channel call during which the process dies
        QTest::addColumn<QStringList>("resent"); // numbers the resume hands over, in order
        QTest::addColumn<QStringList>("maybe");  // numbers reported 可能已发送
        QTest::addColumn<QString>("question");   // the question at start
        const QString shortText = QStringLiteral("明天上午九点开会");
        const QString decline =
            QStringLiteral("\n选“否”将放弃上次的发送;之后再按“发送”会从第1段起把整条短信重新发给号码框中的"
                           "每个号码,已收到前面部分的号码会再收到一次。");
        QTest::newRow("modem, third number")
            << int(BatchChannel::Modem) << 1 << shortText << 2 << QStringList{"13900000004", "13900000005"}
            << QStringList{"13900000003"}
            << QStringLiteral("上次发送没有完成:已发送3个号码,还有2个号码没有发送。是否继续发送?");
        QTest::newRow("modem, first number")
            << int(BatchChannel::Modem) << 1 << shortText << 0
            << QStringList{"13900000002", "13900000003", "13900000004", "13900000005"} << QStringList{"13900000001"}
            << QStringLiteral("上次发送没有完成:已发送1个号码,还有4个号码没有发送。是否继续发送?");
        QTest::newRow("web, second group of two")
            << int(BatchChannel::Web2) << 2 << shortText << 1 << QStringList{"13900000004;13900000005"}
            << QStringList{"13900000003"} // the group of lines 3-4 holds one number
            << QStringLiteral("上次发送没有完成:已发送3个号码,还有2个号码没有发送。是否继续发送?");
        // Two pieces: the crash in the second pass; the first is not sent again.
        QTest::newRow("modem, two pieces")
            << int(BatchChannel::Modem) << 1 << QString(75, u'字') << 6
            << QStringList{"13900000003", "13900000004", "13900000005"} << QStringList{"13900000002"}
            << QStringLiteral(
                   "上次发送没有完成:第1段已发给5个号码,第2段已发给2个号码,还有3个号码没有发送。是否继续发送?") +
                   decline;
        // The crash on the last number of the first piece: the second goes to everyone.
        QTest::newRow("modem, two pieces, between them")
            << int(BatchChannel::Modem) << 1 << QString(75, u'字') << 4
            << QStringList{"13900000001", "13900000002", "13900000003", "13900000004", "13900000005"}
            << QStringList{"13900000005"}
            << QStringLiteral("上次发送没有完成:第1段已发给5个号码,第2段还有5个号码没有发送。是否继续发送?") + decline;
        // Three pieces, the crash in the first.
        QTest::newRow("modem, three pieces, in the first")
            << int(BatchChannel::Modem) << 1 << QString(145, u'字') << 1
            << QStringList{"13900000003", "13900000004", "13900000005", "13900000001", "13900000002",
                           "13900000003", "13900000004", "13900000005", "13900000001", "13900000002",
                           "13900000003", "13900000004", "13900000005"}
            << QStringList{"13900000002"}
            << QStringLiteral(
                   "上次发送没有完成:第1段已发给2个号码,还有3个号码没有发送,第2-3段还没有发送。是否继续发送?") +
                   decline;
    }

    void resumeAfterCrash()
    {
        QFETCH(int, channel);
        QFETCH(int, groupSize);
        QFETCH(QString, text);
        QFETCH(int, crashAtCall);
        QFETCH(QStringList, resent);
        QFETCH(QStringList, maybe);
        QFETCH(QString, question);
        QTemporaryDir dir;
        QString crashed; // the journal's bytes at the moment of the crash
        {
            FakeChannel first(QStringLiteral("短信猫"));
            first.onCall([&](int index, const QString &) {
                if (index == crashAtCall) {
                    QFile f(JournalIn(dir.path()));
                    QVERIFY(f.open(QIODevice::ReadOnly));
                    crashed = QString::fromLatin1(f.readAll().toBase64());
                }
            });
            BatchRoutes routes;
            routes.modem = &first;
            routes.web2 = &first;
            BatchEngine engine(routes);
            engine.setRecordsFolder(dir.path());
            (void)engine.send({kList, text, BatchChannel(channel), groupSize, true});
        }
        QVERIFY(!crashed.isEmpty());
        // The crash: the journal as it stood, still unfinished, nothing else.
        QDir(JournalFolder(dir.path())).removeRecursively();
        QDir(ReportFolder(dir.path())).removeRecursively();
        QVERIFY(QDir().mkpath(JournalFolder(dir.path())));
        const QString path = JournalFolder(dir.path()) + QStringLiteral("/20260101-120000 短信猫.open");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::fromBase64(crashed.toLatin1()));
        }

        const std::optional<UnfinishedJournal> u = FindUnfinishedJournal(dir.path());
        QVERIFY(u.has_value());
        QCOMPARE(u->maybeSent, maybe);
        QCOMPARE(u->sentCount + u->remainingCount, 5);
        QCOMPARE(ResumeQuestion(*u), question);

        FakeChannel second(QStringLiteral("短信猫"));
        ScreenObserver screen;
        BatchRoutes routes;
        routes.modem = &second;
        routes.web2 = &second;
        BatchEngine engine(routes, &screen);
        engine.setRecordsFolder(dir.path());
        QVERIFY(engine.send(ResumeSnapshot(*u, true)));
        QStringList handed;
        for (const FakeChannel::Call &call : second.calls())
            handed << call.numbers;
        QCOMPARE(handed, resent);
        QVERIFY(screen.lines.join(u'\n').contains(QStringLiteral("可能已发送(发送中断)")));
        QVERIFY(!FindUnfinishedJournal(dir.path()).has_value());

        // The report: one row per number, the crashed one "可能已发送".
        QFile report(engine.lastReport());
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray csv = report.readAll();
        QVERIFY(csv.startsWith("\xEF\xBB\xBF行号,号码,通道,结果,原因,时间\r\n"));
        const QStringList rows = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 6);
        for (const QString &row : rows.mid(1)) {
            const QString number = row.section(u',', 1, 1);
            const QString result = row.section(u',', 3, 3);
            QCOMPARE(result, maybe.contains(number) ? QStringLiteral("可能已发送") : QStringLiteral("成功"));
        }
    }

    // A text of two pieces stopped in the first pass or between the pieces:
    // no number is done, whatever its outcome in the first pass, and the
    // question says so; the resume sends the second piece to every number
    // and never the first again. A long-SMS setting changed since (the text
    // now goes whole) stops the resume and leaves the journal for later.
    void resumeCountsEveryPiece_data()
    {
        QTest::addColumn<int>("stopAtCall"); // the channel call during which the batch stops
        QTest::addColumn<bool>("pause");     // it pauses there (else the process dies in that call)
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QStringList>("resent");  // numbers the resume hands over, in order
        QTest::addColumn<int>("firstPieceCalls"); // the first of them get the first piece
        const QStringList all = {"13900000001", "13900000002", "13900000003", "13900000004", "13900000005"};
        QTest::newRow("crash in the first pass")
            << 2 << false << 0 << 5 << QStringList{"13900000004", "13900000005"} + all << 2;
        QTest::newRow("paused between the pieces") << 4 << true << 0 << 5 << all << 0;
        QTest::newRow("crash in the last pass")
            << 6 << false << 2 << 3 << QStringList{"13900000003", "13900000004", "13900000005"} << 0;
    }

    void resumeCountsEveryPiece()
    {
        QFETCH(int, stopAtCall);
        QFETCH(bool, pause);
        QFETCH(int, sent);
        QFETCH(int, remaining);
        QFETCH(QStringList, resent);
        QFETCH(int, firstPieceCalls);
        const QString text = QString(70, u'甲') + QString(5, u'乙');
        QTemporaryDir dir;
        QByteArray stopped; // the journal's bytes where the batch stopped
        {
            FakeChannel first;
            BatchRoutes routes;
            routes.modem = &first;
            BatchEngine engine(routes);
            first.onCall([&](int index, const QString &) {
                if (index != stopAtCall)
                    return;
                if (pause) {
                    (void)engine.flipStop();
                    return;
                }
                QFile f(JournalIn(dir.path()));
                QVERIFY(f.open(QIODevice::ReadOnly));
                stopped = f.readAll();
            });
            engine.setRecordsFolder(dir.path());
            (void)engine.send({kList, text, BatchChannel::Modem, 1, true});
            if (pause) {
                QCOMPARE(engine.state(), BatchState::Paused);
                QFile f(JournalIn(dir.path()));
                QVERIFY(f.open(QIODevice::ReadOnly));
                stopped = f.readAll();
            }
        }
        QVERIFY(stopped.contains("\npieces 2\n"));
        QDir(JournalFolder(dir.path())).removeRecursively();
        QDir(ReportFolder(dir.path())).removeRecursively();
        QVERIFY(QDir().mkpath(JournalFolder(dir.path())));
        {
            QFile f(JournalFolder(dir.path()) + QStringLiteral("/20260101-120000 短信猫.open"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(stopped);
        }

        std::optional<UnfinishedJournal> u = FindUnfinishedJournal(dir.path());
        QVERIFY(u.has_value());
        QCOMPARE(u->sentCount, sent);
        QCOMPARE(u->remainingCount, remaining);
        QCOMPARE(u->remainingNumbers.size(), remaining);

        {
            FakeChannel whole;
            whole.setTakesWholeText(true);
            ScreenObserver screen;
            BatchRoutes routes;
            routes.modem = &whole;
            BatchEngine engine(routes, &screen);
            engine.setRecordsFolder(dir.path());
            (void)engine.send(ResumeSnapshot(*u, true));
            QVERIFY(whole.calls().isEmpty());
            QVERIFY2(screen.lines.join(u'\n').contains(QStringLiteral("上次的短信分2段发送,现在要分1段")),
                     qPrintable(screen.lines.join(u'\n')));
        }
        u = FindUnfinishedJournal(dir.path());
        QVERIFY(u.has_value());
        QCOMPARE(u->remainingCount, remaining);

        FakeChannel second;
        BatchRoutes routes;
        routes.modem = &second;
        BatchEngine engine(routes);
        engine.setRecordsFolder(dir.path());
        QVERIFY(engine.send(ResumeSnapshot(*u, true)));
        QCOMPARE(second.numbersSent(), resent);
        for (qsizetype i = 0; i < second.calls().size(); ++i)
            QCOMPARE(second.calls().at(i).piece, i < firstPieceCalls ? text.left(70) : text.mid(70));
        QVERIFY(!FindUnfinishedJournal(dir.path()).has_value());
    }

    void reportFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("csv");
        QTest::newRow("number") << "13900000001"
                                << "13900000001";
        // Every field that begins with a sign is text, a number too: "+1+2"
        // would compute, and a spreadsheet shows "'+86..." as "+86...".
        QTest::newRow("international number") << "+8613900000001"
                                              << "'+8613900000001";
        QTest::newRow("sum") << "+1+2"
                             << "'+1+2";
        QTest::newRow("difference") << "-1+2"
                                    << "'-1+2";
        QTest::newRow("command after a sum") << "-2+3+cmd|' /C calc'!A0"
                                             << "'-2+3+cmd|' /C calc'!A0";
        QTest::newRow("tab first") << "\t=1"
                                   << "'\t=1";
        QTest::newRow("CR first") << "\r=1"
                                  << "\"'\r=1\"";
        QTest::newRow("comma and quote") << "号码错误,\"x\""
                                         << "\"号码错误,\"\"x\"\"\"";
        QTest::newRow("line break") << "a\nb"
                                    << "\"a\nb\"";
        QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                                 << "\"'=HYPERLINK(\"\"x\"\")\"";
        QTest::newRow("formula after a sign") << "+cmd|' /C calc'!A0"
                                              << "'+cmd|' /C calc'!A0";
        QTest::newRow("at sign") << "@SUM(1)"
                                 << "'@SUM(1)";
    }

    // The same rule for a field of any column: the number column of a
    // report takes a fast path of its own for plain numbers.
    void reportFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, csv);
        QCOMPARE(CsvField(field), csv);

        QTemporaryDir dir;
        JournalContent c;
        c.ok = c.headerComplete = true;
        c.header = ModemHeader();
        c.header.lines = QStringList{field};
        c.overall.resize(1);
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        QString error;
        QVERIFY2(WriteReport(c, path, &error), qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll().mid(3));
        const QString row = text.mid(text.indexOf(QStringLiteral("\r\n")) + 2);
        QVERIFY2(row.startsWith(QStringLiteral("1,") + csv + QStringLiteral(",短信猫,未发送,")), qPrintable(row));
    }

    // The report is written from the journal a part of the list at a time:
    // the same bytes as the report of the whole journal read at once, with
    // handings over and answers that cross the parts' borders.
    void streamedReportMatchesWholeJournal_data()
    {
        QTest::addColumn<QByteArray>("records");
        constexpr int n = kLongList;
        QByteArray inFlight("p1\nt1767240000\n"); // four open at once, answered out of order
        for (int a = 1; a + 3 <= n - 5; a += 4) {
            inFlight += "h\nh\nh\nh\n@" + QByteArray::number(a + 2) + "\ns\n@" + QByteArray::number(a) + "\n";
            inFlight += a % 7 == 0 ? "fHTTP 500,\"=busy\"\n" : "s\n";
            inFlight += "@" + QByteArray::number(a + 3) + "\nm\n@" + QByteArray::number(a + 1) + "\ns\n";
            if (a % 4001 == 0)
                inFlight += "t" + QByteArray::number(1767240000 + a) + "\n";
        }
        QTest::newRow("in flight, killed with some open")
            << inFlight + "h\nh\nh\n@" + QByteArray::number(n - 5) + "\ns\nh";
        QByteArray groups("p1\nt1767240000\n"); // groups of 300, every ninth came back unsent and went again
        for (int a = 1; a <= n; a += 300) {
            const int b = std::min(n, a + 299);
            groups += "h" + QByteArray::number(a) + "-" + QByteArray::number(b) + "\n";
            groups += (a / 300) % 9 == 4 ? "nrefused\nh" + QByteArray::number(a) + "-" + QByteArray::number(b) + "\ns\n"
                                         : QByteArray("s\n");
        }
        QTest::newRow("groups, unsent and again, complete") << groups + "e\nh1\n";
        QByteArray pieces("p1\nt1767240000\nh1-" + QByteArray::number(n) + "\ns\np2\nt1767243600\n");
        for (int a = 1; a <= n / 2; a += 1000)
            pieces += "h" + QByteArray::number(a) + "-" + QByteArray::number(std::min(a + 999, n)) +
                      ((a / 1000) % 3 == 1 ? "\nftimeout\n" : "\ns\n");
        QTest::newRow("second piece half through, ended") << pieces + "x\n";
        QTest::newRow("second piece started, nothing handed over")
            << "p1\nt1767240000\nh1-35000\ns\nh35001-" + QByteArray::number(n) + "\nfbusy\np2\n";
        QTest::newRow("a line handed over again after its outcome")
            << "p1\nh1-40000\ns\nh32760-32780\nfagain\nh40001-" + QByteArray::number(n) + "\nnpaused\n";
        QTest::newRow("thousands left open, answered late")
            << "p1\n" + QByteArray("h\n").repeated(10000) + "@9000\nfbad\n@3\ns\n@9999\nm\n";
        // Modems of a pool: each part meets the captions in another order
        // than the whole journal does.
        QByteArray pool("p1\n");
        for (int a = 1, k = 0; a <= n; a += 4096, ++k)
            pool += "h" + QByteArray::number(a) + "-" + QByteArray::number(std::min(n, a + 4095)) + "\nc" +
                    QByteArray(k % 3 == 1 ? "短信猫(端口3)" : "短信猫(端口2)") + "\ns\n";
        QTest::newRow("outcomes through modems of a pool") << pool;
        QTest::newRow("no records") << QByteArray();
    }

    void streamedReportMatchesWholeJournal()
    {
        QFETCH(QByteArray, records);
        QTemporaryDir dir;
        QByteArray bytes("SMSJOURNAL 1\nchannel rest\ncaption REST短信\ngroup 1\nstarted 2026-01-01T12:00:00\n"
                         "text 明天上午九点开会\npieces 2\nlines " +
                         QByteArray::number(kLongList) + "\n");
        for (int i = 0; i < kLongList; ++i)
            bytes += i % 1000 == 999 ? QByteArray("\n")
                     : i % 997 == 0  ? "=1+" + QByteArray::number(i) + "\\\\\n"
                                     : QByteArray::number(13900000000LL + i) + '\n';
        bytes += "begin\n" + records;
        QDir(dir.path()).mkdir(kJournalFolderName);
        const QString journal = JournalFolder(dir.path()) + QStringLiteral("/20260101-120000 REST短信.open");
        {
            QFile f(journal);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), bytes.size());
        }
        const QString whole = dir.filePath(QStringLiteral("whole.csv"));
        QString error;
        QVERIFY2(WriteReport(ReadJournal(journal), whole, &error), qPrintable(error));
        const QString streamed = WriteJournalReport(journal, dir.path(), &error);
        QVERIFY2(!streamed.isEmpty(), qPrintable(error));
        QFile a(whole), b(streamed);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray expected = a.readAll();
        const QByteArray written = b.readAll();
        QCOMPARE(written.count("\r\n"), kLongList - kLongList / 1000 + 1);
        if (written != expected) {
            qsizetype at = 0;
            while (at < written.size() && at < expected.size() && written[at] == expected[at])
                ++at;
            QFAIL(qPrintable(
                QStringLiteral("differs at byte %1: %2 / %3")
                    .arg(at)
                    .arg(QString::fromUtf8(written.mid(at - 60, 120)), QString::fromUtf8(expected.mid(at - 60, 120)))));
        }
    }

    void extraColumnAndLastBatch()
    {
        QTemporaryDir dir;
        (void)ReferenceJournal(dir);
        QString error;
        const QString path = WriteJournalReport(
            JournalIn(dir.path()), dir.path(), &error,
            {{QStringLiteral("送达"),
              [](const ReportRow &row) { return row.line == 1 ? QStringLiteral("已送达") : QString(); },
              {}}});
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        QCOMPARE(LatestReport(dir.path()), path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
        QVERIFY(rows.at(0).endsWith(QStringLiteral(",时间,送达")));
        QVERIFY(rows.at(1).startsWith(QStringLiteral("1,13900000001,短信猫,成功,,")));
        QVERIFY(rows.at(1).endsWith(QStringLiteral(",已送达")));

        const BatchNumbers numbers = LastBatchNumbers(dir.path());
        QCOMPARE(numbers.failed, QStringList{"13900000003"});
        QCOMPARE(numbers.sent.size(), 4);
        QVERIFY(numbers.maybeSent.isEmpty() && numbers.notSent.isEmpty());
    }

    void oldRecordsGo()
    {
        QTemporaryDir dir;
        (void)ReferenceJournal(dir);
        const QString journal = JournalIn(dir.path());
        const QString report = LatestReport(dir.path());
        QVERIFY(!report.isEmpty());
        const QString open = JournalFolder(dir.path()) + QStringLiteral("/x.open");
        QVERIFY(QFile::copy(journal, open));
        const QDateTime now = QDateTime::currentDateTime().addDays(31);
        QCOMPARE(RemoveOldRecords(dir.path(), 0, now), 0);
        QCOMPARE(RemoveOldRecords(dir.path(), 32, now), 0);
        QCOMPARE(RemoveOldRecords(dir.path(), 30, now), 3);
        QVERIFY(!QFile::exists(journal) && !QFile::exists(report) && !QFile::exists(SummaryPathFor(report)));
        QVERIFY(QFile::exists(open)); // unfinished: kept for its resume
    }

    // The clean-up removes old records of this program only: never through a
    // folder that is a link to elsewhere, never a link, never a file whose
    // name the program does not give.
    void cleanUpRemovesOnlyItsOwnFiles()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QDateTime old = QDateTime::currentDateTime().addYears(-6);
        const auto oldFile = [&old](const QString &path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("x") == 1 && f.flush());
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        };
        const QString outside = elsewhere.filePath(QStringLiteral("precious.csv"));
        const QString outsideReport = elsewhere.filePath(QStringLiteral("20200101-000000 短信猫.csv"));
        oldFile(outside);
        oldFile(outsideReport);
        QVERIFY(QFile::link(elsewhere.path(), ReportFolder(dir.path())));
        const QString journals = JournalFolder(dir.path());
        QVERIFY(QDir().mkpath(journals));
        const QString ours = journals + QStringLiteral("/20200101-000000 短信猫-2.journal");
        const QString notOurs = journals + QStringLiteral("/notes.journal");
        const QString link = journals + QStringLiteral("/20200101-000001 短信猫.journal");
        const QString open = journals + QStringLiteral("/20200101-000002 短信猫.open");
        oldFile(ours);
        oldFile(notOurs);
        oldFile(open);
        QVERIFY(QFile::link(outside, link));

        QCOMPARE(RemoveOldRecords(dir.path(), 30), 1);
        QVERIFY(!QFile::exists(ours));
        for (const QString &kept : {outside, outsideReport, notOurs, open, link})
            QVERIFY2(QFileInfo(kept).isSymLink() || QFile::exists(kept), qPrintable(kept));
    }

    // Records hold phone numbers: their folders are 0700 and their files 0600
    // under the usual umask too.
    void recordsArePrivate()
    {
#ifdef Q_OS_WIN
        QSKIP("the user's default ACL applies");
#else
        const mode_t before = ::umask(022);
        const auto restore = qScopeGuard([before] { ::umask(before); });
        QTemporaryDir dir;
        (void)ReferenceJournal(dir);
        RunLog log(dir.path());
        log.writeLog(QStringLiteral("13900000001 发送失败"));
        BatchLock lock(dir.path());
        QString reason;
        QVERIFY2(lock.tryLock(&reason), qPrintable(reason));

        const auto mode = [](const QString &path) {
            struct stat st
            {
            };
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        const QString logs = QFileInfo(log.logFolder()).absoluteFilePath();
        for (const QString &folder : {JournalFolder(dir.path()), ReportFolder(dir.path()), logs})
            QCOMPARE(mode(folder), 0700);
        const QStringList files{JournalIn(dir.path()), LatestReport(dir.path()), lock.path(),
                                QDir(logs).entryInfoList(QDir::Files).value(0).filePath()};
        for (const QString &file : files)
            QVERIFY2(mode(file) == 0600, qPrintable(file + QStringLiteral(": %1").arg(mode(file), 0, 8)));
#endif
    }

    // The disk fills up in the middle of a batch: the journal cannot take its
    // next records, and the batch pauses with the reason instead of going on
    // without them (or dying of SIGBUS on a page the disk cannot back).
    void fullDiskPausesTheBatch()
    {
        QTemporaryDir dir;
        const QString disk = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(disk));
        // A small file system of its own; mounting one needs root.
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=1m"), QStringLiteral("tmpfs"), disk}) != 0)
            QSKIP("cannot mount a small file system here (needs root)");
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {disk}); });

        QStringList numbers;
        for (int i = 0; i < 20000; ++i)
            numbers << QString::number(13900000000LL + i);
        FakeChannel modem;
        // At the tenth number another program takes all the space that is left.
        modem.onCall([&](int index, const QString &) {
            if (index != 10)
                return;
            QFile filler(disk + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(64 * 1024, 'x');
            while (filler.write(block) > 0 && filler.flush()) {
            }
        });
        ScreenObserver screen;
        BatchRoutes routes;
        routes.modem = &modem;
        BatchEngine engine(routes, &screen);
        engine.setRecordsFolder(disk);
        // Four pieces: more records than the journal's first stretch of the disk holds.
        (void)engine.send(BatchSnapshot{numbers, QString(280, u'会'), BatchChannel::Modem});
        QCOMPARE(engine.state(), BatchState::Paused);
        QVERIFY(modem.calls().size() < 4 * numbers.size());
        const QString log = screen.lines.join(u'\n');
        QVERIFY2(log.contains(QStringLiteral("无法写入发送记录")), qPrintable(log));
    }

    // A journal that cannot be written whole (here: a file size limit, which
    // needs no privileges; a full disk is the same case) is no journal: the
    // batch does not start, nothing is sent, and nothing is left that a later
    // start could take for a batch to resume.
    void batchWithoutItsJournalDoesNotStart()
    {
        QTemporaryDir dir;
        QStringList numbers;
        for (int i = 0; i < 20000; ++i)
            numbers << QString::number(13900000000LL + i);
        FakeChannel modem;
        ScreenObserver screen;
        BatchRoutes routes;
        routes.modem = &modem;
        BatchEngine engine(routes, &screen);
        engine.setRecordsFolder(dir.path());
        const FileSizeLimit limit(64 * 1024); // the list alone takes about 240 KB
        (void)engine.send(BatchSnapshot{numbers, QStringLiteral("明天开会"), BatchChannel::Modem, 1, true});
        QCOMPARE(modem.calls().size(), 0);
        QCOMPARE(engine.state(), BatchState::Idle);
        QCOMPARE(QDir(JournalFolder(dir.path())).entryList(QDir::Files), QStringList());
        QVERIFY(!FindUnfinishedJournal(dir.path()).has_value());
        const QString log = screen.lines.join(u'\n');
        QVERIFY2(log.startsWith(QStringLiteral("无法写入发送记录")), qPrintable(log));
        QVERIFY2(log.endsWith(QStringLiteral(": 文件超过了允许的大小")), qPrintable(log));
    }

    // A journal ended unfinished whose program was killed before the rename:
    // the next start gives it its report and finished name (no resume would
    // ever take it), and does not count it as a completed batch.
    void endedJournalSettles()
    {
        QTemporaryDir dir;
        const JournalHeader h = ModemHeader();
        QString error;
        std::unique_ptr<JournalWriter> w = JournalWriter::create(JournalFolder(dir.path()), h, &error);
        QVERIFY2(w, qPrintable(error));
        w->piece(1);
        w->handingOver(1, 1);
        w->outcome(JournalOutcome::Sent);
        w->end(false);
        const QString open = w->path();
        w->close(); // killed before the rename
        QVERIFY(open.endsWith(kOpenJournalSuffix));
        QVERIFY(!FindUnfinishedJournal(dir.path()).has_value());

        QCOMPARE(SettleCompletedJournals(dir.path()), 0);
        QString done = open;
        done.chop(kOpenJournalSuffix.size());
        done += kFinishedJournalSuffix;
        QVERIFY(QFile::exists(done) && !QFile::exists(open));
        QVERIFY(QFile::exists(ReportPathFor(done, dir.path())));
    }

    // A complete journal under its unfinished name (an automatic run killed
    // before its last step, and before its report was written) is settled
    // with its report written first: the finished name is final, and no
    // later start would write the report of a journal that has it.
    void completedJournalSettlesWithItsReport()
    {
        QTemporaryDir dir;
        (void)ReferenceJournal(dir);
        const QString done = JournalIn(dir.path());
        QVERIFY(done.endsWith(kFinishedJournalSuffix));
        QVERIFY(QDir(ReportFolder(dir.path())).removeRecursively());
        QString open = done;
        open.chop(kFinishedJournalSuffix.size());
        open += kOpenJournalSuffix;
        QVERIFY(QFile::rename(done, open));
        // The rename fails (a folder is in the way): the report is there all the same.
        QVERIFY(QDir().mkdir(done));
        QCOMPARE(SettleCompletedJournals(dir.path()), 0);
        QCOMPARE(LatestReport(dir.path()), ReportPathFor(done, dir.path()));
        QVERIFY(QFile::exists(open));
        QVERIFY(QDir().rmdir(done));
        QCOMPARE(SettleCompletedJournals(dir.path()), 1);
        QVERIFY(QFile::exists(done) && !QFile::exists(open));
        QVERIFY(!FindUnfinishedJournal(dir.path()).has_value());
    }

    void declinedResumeEndsTheJournal()
    {
        QTemporaryDir dir;
        const QByteArray bytes = ReferenceJournal(dir);
        QDir(JournalFolder(dir.path())).removeRecursively();
        QVERIFY(QDir().mkpath(JournalFolder(dir.path())));
        const QString path = JournalFolder(dir.path()) + QStringLiteral("/20260101-120000 短信猫.open");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes.left(RecordEnds(bytes).at(4))); // line 2 handed over
        }
        const std::optional<UnfinishedJournal> u = FindUnfinishedJournal(dir.path());
        QVERIFY(u.has_value());
        QCOMPARE(u->sentCount, 2);
        QCOMPARE(u->remainingCount, 3);
        QCOMPARE(ResumeQuestion(*u),
                 QStringLiteral("上次发送没有完成:已发送2个号码,还有3个号码没有发送。是否继续发送?"));
        QString error;
        const QString report = EndUnfinishedJournal(*u, dir.path(), &error);
        QVERIFY2(!report.isEmpty(), qPrintable(error));
        QVERIFY(!FindUnfinishedJournal(dir.path()).has_value());
        QFile f(report);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString csv = QString::fromUtf8(f.readAll());
        QVERIFY(csv.contains(QStringLiteral("2,13900000002,短信猫,可能已发送,可能已发送(发送中断),")));
        QVERIFY(csv.contains(QStringLiteral("6,13900000005,短信猫,未发送,,")));
    }
};

QTEST_GUILESS_MAIN(TestBatchJournal)
#include "tst_batchjournal.moc"
