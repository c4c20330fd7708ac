// The opt-out list: its file and its numbers, the reply words, and batches
// that leave its numbers out on every kind of loop.
#include "batch/batchengine.h"
#include "batch/sheetfields.h"
#include "fakechannel.h"
#include "journal/batchrecords.h"
#include "optout/optoutlist.h"
#include "platform/options.h"
#include "platform/pumpwait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// Collects every line the engine logs, in order, so the batch test can look for its summary line.
class ScreenObserver : public BatchObserver
{
public:
    QStringList lines;
    void logLine(const QString &line) override { lines << line; }
};

// Reads the file's raw bytes, so CRLF line endings are compared exactly. An unopenable file gives
// an empty array, which makes the byte comparisons fail.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestOptOut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetTickMs(0); }

    // Each row gives a region, a number as typed, and the form normalise() must return for it.
    void keepsNationalNumbers_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("national") << "CN"
                                  << "13900000001"
                                  << "13900000001";
        // Under region CN the +86, 86 and 0086 prefixes and the separators are all stripped down
        // to the 11-digit national number.
        QTest::newRow("+86 with separators") << "CN"
                                             << "+86 139-0000-0001"
                                             << "13900000001";
        QTest::newRow("86 in front") << "CN"
                                     << "8613900000001"
                                     << "13900000001";
        QTest::newRow("0086 in front") << "CN"
                                       << "0086 13900000001"
                                       << "13900000001";
        // Full-width digits, mixed here with two ASCII digits at the end, come out as ASCII.
        QTest::newRow("full-width digits") << "CN"
                                           << "１３９００００００01"
                                           << "13900000001";
        // A number from another country keeps its international form with a leading +. Under
        // region GB the same number becomes national with a leading 0.
        QTest::newRow("another country") << "CN"
                                         << "+44 7911 123456"
                                         << "+447911123456";
        QTest::newRow("region GB") << "GB"
                                   << "+44 7911 123456"
                                   << "07911123456";
        // Input too short to be a known number is kept as it is, and input with no digit at all
        // becomes an empty string.
        QTest::newRow("not a known number") << "CN"
                                            << "123"
                                            << "123";
        QTest::newRow("no digit") << "CN"
                                  << "abc"
                                  << "";
    }
    void keepsNationalNumbers()
    {
        QFETCH(QString, region);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QTemporaryDir dir;
        // normalise() needs no load(); a fresh empty folder is enough.
        QCOMPARE(OptOutList(dir.path(), region).normalise(typed), kept);
    }

    void addsRemovesAndKeepsTheFile()
    {
        QTemporaryDir dir;
        OptOutList list(dir.path(), QStringLiteral("CN"));
        QString error;
        QVERIFY(list.load(&error)); // no file yet: an empty list
        QVERIFY(list.numbers().isEmpty());
        // With the list empty, matcher() returns something that tests false, so callers can skip
        // checking altogether.
        QVERIFY(!OptOutList::matcher(dir.path(), QStringLiteral("CN"))); // nothing to check

        QStringList newly, rejected;
        // Two of the inputs are the same number in different forms and "abc" has no digit. newly
        // therefore holds each new normalised number once, in input order, and rejected holds
        // "abc".
        QVERIFY2(list.add({QStringLiteral("+86 13900000001"), QStringLiteral("13900000001"), QStringLiteral("abc"),
                           QStringLiteral("13900000002")},
                          &newly, &error, &rejected),
                 qPrintable(error));
        QCOMPARE(newly, (QStringList{QStringLiteral("13900000001"), QStringLiteral("13900000002")}));
        QCOMPARE(rejected, QStringList{QStringLiteral("abc")});
        // Each number is stored in normalised form on its own line, ending in CRLF.
        QCOMPARE(fileBytes(list.path()), QByteArray("13900000001\r\n13900000002\r\n"));

        // Another reader, the file as an administrator may have edited it.
        QFile f(list.path());
        QVERIFY(f.open(QIODevice::Append));
        // The appended text has blank lines, padding, a third number in international form and a
        // repeat of the first number. load() must skip the blanks, normalise the rest and drop the
        // repeat, which leaves 3 numbers.
        f.write("\n  +86 139 0000 0003 \n\n13900000001\n");
        f.close();
        OptOutList other(dir.path(), QStringLiteral("CN"));
        QVERIFY(other.load(&error));
        QCOMPARE(other.numbers().size(), 3);
        // contains() normalises its argument, so the 86-prefixed form matches the stored national
        // number.
        QVERIFY(other.contains(QStringLiteral("8613900000003")));
        QVERIFY(!other.contains(QStringLiteral("13900000004")));
        const auto listed = OptOutList::matcher(dir.path(), QStringLiteral("CN"));
        QVERIFY(listed);
        // The matcher reads the file on disk and matches a +86 form of a stored number.
        QVERIFY(listed(QStringLiteral("+8613900000002")));

        QVERIFY(other.remove({QStringLiteral("+86 139-0000-0001")}, &error));
        // remove() rewrites the shared file from the second reader's list. The blank lines and the
        // repeat are gone, and the remaining numbers come out normalised with CRLF.
        QCOMPARE(fileBytes(list.path()), QByteArray("13900000002\r\n13900000003\r\n"));
    }

    void unwritableListLosesNothing()
    {
        QTemporaryDir dir;
        // A folder with the list's file name means the file can be neither read nor written.
        QVERIFY(QDir(dir.path()).mkdir(OptOutList::fileName())); // a folder where the file belongs
        OptOutList list(dir.path(), QStringLiteral("CN"));
        QString error;
        // load() may fail or succeed with an empty list; either way it holds no numbers.
        QVERIFY(!list.load(&error) || list.numbers().isEmpty());
        QStringList newly;
        QVERIFY(!list.add({QStringLiteral("13900000001")}, &newly, &error));
        QVERIFY2(error.startsWith(QStringLiteral("无法")), qPrintable(error));
        // A failed add leaves the in-memory list unchanged, so the number is neither shown as
        // listed nor half-added.
        QVERIFY(list.numbers().isEmpty());
    }

    // The window, a batch's replies and sms-send change the list from
    // different processes; here threads, each with a list of its own, read
    // and add at the same time: every number is kept.
    void simultaneousChangesLoseNothing()
    {
        QTemporaryDir dir;
        // Six threads add 15 numbers each, 90 distinct numbers in all.
        constexpr int kWriters = 6;
        constexpr int kEach = 15;
        std::vector<std::unique_ptr<QThread>> writers;
        QAtomicInt failures;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back(QThread::create([&dir, &failures, w] {
                OptOutList list(dir.path(), QStringLiteral("CN"));
                for (int k = 0; k < kEach; ++k) {
                    QString error;
                    QStringList newly;
                    const QString number =
                        QStringLiteral("1390%1%2").arg(w, 3, 10, QChar(u'0')).arg(k, 4, 10, QChar(u'0'));
                    if (!list.load(&error) || !list.add({number}, &newly, &error) || newly.size() != 1)
                        failures.ref();
                }
            }));
        for (auto &t : writers)
            t->start();
        // Each thread is given at most 60 seconds; one that does not finish fails the test.
        for (auto &t : writers)
            QVERIFY(t->wait(60 * 1000));
        QCOMPARE(failures.loadRelaxed(), 0);
        OptOutList all(dir.path(), QStringLiteral("CN"));
        QString error;
        QVERIFY(all.load(&error));
        // All 90 numbers are on disk, so no thread's write overwrote another's.
        QCOMPARE(all.numbers().size(), kWriters * kEach);
        // One more change removes one number and keeps the others.
        QVERIFY(all.remove({QStringLiteral("13900000000")}, &error));
        QVERIFY(all.load(&error));
        QCOMPARE(all.numbers().size(), kWriters * kEach - 1);
        // After the last change, no lock file is left beside the list.
        QVERIFY(!QFile::exists(all.path() + QStringLiteral(".lock")));
    }

    void replyWords_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("optOut");
        // The default opt-out words come from the option's default value, as the application would
        // use it.
        const QString defaults = Options::defaultValue(Option::OptOutWords);
        QTest::newRow("TD") << defaults << "TD" << true;
        // Matching ignores case and surrounding whitespace, including CR and LF.
        QTest::newRow("lower case, blanks") << defaults << "  td \r\n" << true;
        QTest::newRow("退订") << defaults << "退订" << true;
        QTest::newRow("取消") << defaults << "取消" << true;
        QTest::newRow("T") << defaults << "t" << true;
        QTest::newRow("N") << defaults << "N" << true;
        // The whole reply must be one of the words. A word followed by other text does not count.
        QTest::newRow("a word inside a text") << defaults << "TD谢谢" << false;
        QTest::newRow("收到") << defaults << "收到" << false;
        QTest::newRow("empty") << defaults << "" << false;
        // Words in the option may be separated by a full-width comma, and matching stays
        // case-insensitive.
        QTest::newRow("own words, full-width comma") << "STOP，不要"
                                                     << "stop" << true;
        // Words set in the option replace the default words entirely.
        QTest::newRow("own words replace the defaults") << "STOP"
                                                        << "TD" << false;
    }
    void replyWords()
    {
        QFETCH(QString, option);
        QFETCH(QString, reply);
        QFETCH(bool, optOut);
        // OptOutWordsFrom turns the option text into a word list, and IsOptOutReply checks the
        // reply against that list.
        QCOMPARE(IsOptOutReply(reply, OptOutWordsFrom(option)), optOut);
    }

    // A listed number is never handed over, whether numbers go one by one
    // (modem) or in groups (web); its report row says 未发送, 已退订, and the
    // summary counts it apart from the failures.
    void batchSkipsListedNumbers_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("groupSize");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("personal");
        // With one number per call, each unlisted number is its own call, and 13900000002 and
        // 13900000004 never appear.
        const QStringList one{QStringLiteral("13900000001"), QStringLiteral("13900000003"),
                              QStringLiteral("13900000005"), QStringLiteral("13900000006")};
        // A group closes before a listed number: no group's record covers it.
        const QStringList groups{QStringLiteral("13900000001"), QStringLiteral("13900000003;13900000005"),
                                 QStringLiteral("13900000006")};
        // Each of the three cases runs twice, once with a plain text and once with a personalised
        // sheet, six rows in all.
        for (const bool personal : {false, true}) {
            const char *own = personal ? ", personalised" : "";
            QTest::addRow("modem%s", own) << int(BatchChannel::Modem) << 1 << one << personal;
            QTest::addRow("web, groups%s", own) << int(BatchChannel::Web1) << 100 << groups << personal;
            QTest::addRow("web, one by one%s", own) << int(BatchChannel::Web1) << 1 << one << personal;
        }
    }
    void batchSkipsListedNumbers()
    {
        QFETCH(int, channel);
        QFETCH(int, groupSize);
        QFETCH(QStringList, calls);
        QFETCH(bool, personal);
        QTemporaryDir dir;
        // The caption depends on the channel, and the summary and report lines below are built
        // from it.
        FakeChannel fake(channel == int(BatchChannel::Modem) ? QStringLiteral("短信猫") : QStringLiteral("上网通道1"));
        fake.scriptNumber(QStringLiteral("13900000003"), SendResult::failed(QStringLiteral("号码错误")));
        BatchRoutes routes;
        // Both routes point to the same fake, so the calls land in it whichever channel the
        // snapshot picks.
        routes.modem = routes.web1 = &fake;
        ScreenObserver screen;
        BatchEngine engine(routes, &screen);
        engine.setRecordsFolder(dir.path());
        // setOptOut takes a function that returns the matcher; here the matcher treats 13900000002
        // and 13900000004 as listed.
        engine.setOptOut([] {
            return
                [](const QString &n) { return n == QLatin1String("13900000002") || n == QLatin1String("13900000004"); };
        });
        BatchSnapshot snapshot;
        snapshot.lines = {QStringLiteral("13900000001"), QStringLiteral("13900000002"), QStringLiteral("13900000003"),
                          QStringLiteral("13900000005"), QStringLiteral("13900000004"), QStringLiteral("13900000006")};
        snapshot.text = QStringLiteral("通知");
        if (personal) {
            // Every row the same text: the groups are those of one text.
            SheetFields sheet;
            sheet.names = {QStringLiteral("手机"), QStringLiteral("事项")};
            for (const QString &number : snapshot.lines)
                sheet.rows.push_back({number, qsizetype(sheet.rows.size() + 2), {number, QStringLiteral("通知")}});
            snapshot.fields = std::make_shared<const SheetFields>(sheet);
            // The text becomes a placeholder filled from the 事项 column, which holds 通知 in every
            // row.
            snapshot.text = QStringLiteral("{事项}");
        }
        snapshot.channel = BatchChannel(channel);
        snapshot.groupSize = groupSize;
        QVERIFY(engine.send(snapshot));

        QStringList made;
        // A grouped call's numbers arrive joined by ';', so the flattened list compares directly
        // with the expected calls.
        for (const FakeChannel::Call &c : fake.calls())
            made << c.numbers;
        QCOMPARE(made, calls);
        // 13900000003 fails (with 13900000005 in its group).
        const QString summary = fake.caption() + QStringLiteral(": ") +
                                BatchEngine::summaryText(groupSize > 1 ? 2 : 3, groupSize > 1 ? 2 : 1) +
                                QStringLiteral(",2个号码已退订,没有发送");
        QVERIFY2(screen.lines.contains(summary), qPrintable(screen.lines.join(u'\n')));
        // A listed number is not counted among the pass's failures.
        QVERIFY(!engine.lastPassFailures().failed().contains(QStringLiteral("13900000002")));

        // Report rows begin with the line's position, so 13900000002 is row 2 and 13900000004 is
        // row 5.
        const QString report = QString::fromUtf8(fileBytes(engine.lastReport()));
        QVERIFY2(report.contains(QStringLiteral("2,13900000002,") + fake.caption() + QStringLiteral(",未发送,已退订,")),
                 qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("5,13900000004,") + fake.caption() + QStringLiteral(",未发送,已退订,")));
        QVERIFY(report.contains(QStringLiteral("1,13900000001,") + fake.caption() + QStringLiteral(",成功,")));
    }
};

QTEST_GUILESS_MAIN(TestOptOut)
#include "tst_optout.moc"
