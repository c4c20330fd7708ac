// The inbox files: SMSInbox/<yyyyMMdd>.csv, written one message at a time and
// read back newest first; a damaged row is named by file and line, and the
// rest of the file is read.
#include "inbox/inboxstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Covers how InboxStore writes one message per row into the file for its date, and what read,
// readChecked and readKept give back from the day files under folder().
class TestInboxStore : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a text that a CSV writer must quote or guard: a comma with quotes, CR/LF and a
    // bare LF inside the text, a leading '=', an empty text, and a sender that is a name rather
    // than digits.
    void writesAndReadsBack_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("13900000001") << QStringLiteral("收到");
        QTest::newRow("international") << QStringLiteral("+8613900000001") << QStringLiteral("TD");
        QTest::newRow("comma and quote") << QStringLiteral("13900000001") << QStringLiteral("好,\"明天\"见");
        QTest::newRow("line breaks") << QStringLiteral("13900000001") << QStringLiteral("一\r\n二\n三");
        QTest::newRow("formula start") << QStringLiteral("13900000001") << QStringLiteral("=1+2");
        QTest::newRow("empty text") << QStringLiteral("MyBank") << QString();
    }
    void writesAndReadsBack()
    {
        QFETCH(QString, number);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const InboxStore store(dir.path());
        // A fixed date makes the message land in a known day file, 20261215.csv.
        const QDateTime time(QDate(2026, 12, 15), QTime(10, 20, 30));
        QString error;
        // A message one minute earlier on the same day lets the reading order be checked.
        QVERIFY2(store.append({time.addSecs(-60), QStringLiteral("13800000000"), QStringLiteral("先到")}, &error),
                 qPrintable(error));
        QVERIFY2(store.append({time, number, text}, &error), qPrintable(error));

        // One day, counted back from the 15th, reaches only the 15th's file.
        const QList<InboxEntry> read = store.read(1, QDate(2026, 12, 15));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).time, time); // newest first
        QCOMPARE(read.at(0).number, number);
        // The text must come back exactly, so the quote that guards a leading '=' on writing (see
        // fileLayoutAndModes) is taken off again on reading.
        QCOMPARE(read.at(0).text, text);
        QCOMPARE(read.at(1).text, QStringLiteral("先到"));
    }

    void fileLayoutAndModes()
    {
        QTemporaryDir dir;
        const InboxStore store(dir.path());
        const QDateTime day1(QDate(2026, 12, 14), QTime(23, 59, 59));
        // Two seconds apart across midnight, the two messages go into two day files, chosen by
        // each message's own date.
        const QDateTime day2(QDate(2026, 12, 15), QTime(0, 0, 1));
        QString error;
        QVERIFY(store.append({day1, QStringLiteral("13900000001"), QStringLiteral("=cmd")}, &error));
        QVERIFY(store.append({day2, QStringLiteral("13900000002"), QStringLiteral("b")}, &error));

        QFile file(dir.filePath(QStringLiteral("SMSInbox/20261214.csv")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // UTF-8 with its mark, the columns, and a formula kept as text.
        QCOMPARE(file.readAll(),
                 QByteArray("\xEF\xBB\xBF") +
                     QStringLiteral("时间,号码,内容\r\n2026-12-14 23:59:59,13900000001,'=cmd\r\n").toUtf8());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("SMSInbox/20261215.csv"))));
        struct stat st
        {
        };
        // stat shows the raw POSIX mode bits: the file must be 0600 and the folder 0700, readable
        // by the owner only.
        QCOMPARE(::stat(qPrintable(file.fileName()), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(::stat(qPrintable(store.folder()), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        // One day back from the 15th gives only its own message; two days also reach the 14th, and
        // the 15th's message still comes first.
        QCOMPARE(store.read(1, QDate(2026, 12, 15)).size(), 1);
        const QList<InboxEntry> both = store.read(2, QDate(2026, 12, 15));
        QCOMPARE(both.size(), 2);
        QCOMPARE(both.at(0).number, QStringLiteral("13900000002"));
    }

    // A file written by hand or damaged: every good row is read, every bad
    // one named by its first line, and the reading goes on after it.
    void damagedRowsAreNamed_data()
    {
        QTest::addColumn<QByteArray>("rows"); // after the column names (line 1)
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("problems"); // "<line>:<reason>"
        // Two good rows at 09:00 and 09:01; newest first, they read back as b, a.
        const QByteArray a = "2026-12-15 09:00:00,13900000001,a\r\n";
        const QByteArray b = "2026-12-15 09:01:00,13900000002,b\r\n";
        const auto list = [](std::initializer_list<const char *> items) {
            QStringList l;
            for (const char *i : items)
                l << QString::fromUtf8(i);
            return l;
        };
        QTest::newRow("quote left open") << a + "2026-12-15 09:00:30,13900000009,\"半句\r\n" + b << list({"b", "a"})
                                         << list({"3:引号不成对"});
        QTest::newRow("two quotes left open") << "2026-12-15 09:00:10,1,\"x\r\n2026-12-15 09:00:20,2,\"y\r\n" + a
                                              << list({"a"}) << list({"2:引号不成对", "3:引号不成对"});
        QTest::newRow("text after a closing quote")
            << a + "2026-12-15 09:00:30,13900000009,\"好\"吧\r\n" + b << list({"b", "a"}) << list({"3:引号不成对"});
        QTest::newRow("too few columns") << a + "2026-12-15 09:00:30,13900000009\r\n" + b << list({"b", "a"})
                                         << list({"3:只有2列,应有时间、号码、内容3列"});
        QTest::newRow("too many columns") << a + "2026-12-15 09:00:30,13900000009,x,y\r\n" + b << list({"b", "a"})
                                          << list({"3:有4列,应有时间、号码、内容3列"});
        // These bytes are not valid UTF-8. Only their row is named; the good rows on either side
        // still decode.
        QTest::newRow("not UTF-8") << a + "2026-12-15 09:00:30,13900000009,\xb2\xe2\xca\xd4\r\n" + b << list({"b", "a"})
                                   << list({"3:不是UTF-8编码的文字"});
        QTest::newRow("no time") << a + "昨天,13900000009,x\r\n" + b << list({"b", "a"})
                                 << list({"3:时间“昨天”无法识别"});
        // A day that does not exist fails just as a word does, and the reason quotes the time as
        // written.
        QTest::newRow("no such day") << a + "2026-02-30 10:00:00,13900000009,x\r\n" + b << list({"b", "a"})
                                     << list({"3:时间“2026-02-30 10:00:00”无法识别"});
        QTest::newRow("lines counted through a text of three lines")
            << "2026-12-15 09:00:10,1,\"一\r\n二\n三\"\r\n2026-12-15 09:00:20,2\r\n" + a << list({"一\r\n二\n三", "a"})
            << list({"5:只有2列,应有时间、号码、内容3列"});
        // Blank lines, whether CRLF or LF alone, are skipped without a problem, and a last row
        // with no line end is still read.
        QTest::newRow("empty lines and a last row without its line end")
            << "\r\n" + a + "\n2026-12-15 09:01:00,13900000002,b" << list({"b", "a"}) << QStringList();
    }
    void damagedRowsAreNamed()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, problems);
        QTemporaryDir dir;
        const InboxStore store(dir.path());
        // The file is made by hand with the same UTF-8 mark and header line that append writes, so
        // only the rows differ.
        QVERIFY(QDir().mkpath(store.folder()));
        const QString path = store.fileFor(QDate(2026, 12, 15));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xEF\xBB\xBF") + QStringLiteral("时间,号码,内容\r\n").toUtf8() + rows);
        file.close();

        const InboxReading reading = store.readChecked(1, QDate(2026, 12, 15));
        QStringList read, named;
        for (const InboxEntry &e : reading.entries)
            read << e.text;
        for (const InboxProblem &p : reading.problems) {
            // Every problem names its file by the same path that fileFor returns.
            QCOMPARE(p.path, path);
            named << QStringLiteral("%1:%2").arg(p.line).arg(p.reason);
        }
        QCOMPARE(read, texts);
        QCOMPARE(named, problems);
        // text() puts the path, the line and the reason into one message.
        if (!reading.problems.isEmpty())
            QCOMPARE(reading.problems.first().text(), QStringLiteral("收件箱文件%1第%2行无法读取:%3")
                                                          .arg(path)
                                                          .arg(reading.problems.first().line)
                                                          .arg(reading.problems.first().reason));
    }

    // A file that cannot be opened is named; the other days are read. With
    // no count of days, every day's file is read.
    void unreadableFileAndEveryDay()
    {
        QTemporaryDir dir;
        const InboxStore store(dir.path());
        QString error;
        QVERIFY(store.append({QDateTime(QDate(2026, 12, 13), QTime(8, 0)), QStringLiteral("1"), QStringLiteral("a")},
                             &error));
        // Counting three days back from the 15th gives the 15th, 14th and 13th, so the 13th's
        // message is reached and the 2025 one is not.
        QVERIFY(store.append({QDateTime(QDate(2025, 1, 2), QTime(8, 0)), QStringLiteral("2"), QStringLiteral("old")},
                             &error));
        // mkpath on the file's own path makes a directory there, so opening that day's file fails.
        QVERIFY(QDir().mkpath(store.fileFor(QDate(2026, 12, 15)))); // a folder where a day's file belongs

        const InboxReading reading = store.readChecked(3, QDate(2026, 12, 15));
        QCOMPARE(reading.entries.size(), 1);
        QCOMPARE(reading.problems.size(), 1);
        QCOMPARE(reading.problems.first().line, 0);
        QVERIFY2(reading.problems.first().text().startsWith(
                     QStringLiteral("无法读取收件箱文件%1: ").arg(store.fileFor(QDate(2026, 12, 15)))),
                 qPrintable(reading.problems.first().text()));

        QStringList all;
        // A count of 0 reads every day file, newest first: a, then old.
        for (const InboxEntry &e : store.readChecked(0, QDate(2026, 12, 15)).entries)
            all << e.text;
        QCOMPARE(all, (QStringList{QStringLiteral("a"), QStringLiteral("old")}));
    }

    // The days kept count back from now, as the history of batches does.
    void keptDaysCountFromNow()
    {
        QTemporaryDir dir;
        const InboxStore store(dir.path());
        QString error;
        for (const QTime &at : {QTime(11, 0), QTime(13, 0)})
            QVERIFY(store.append({QDateTime(QDate(2026, 12, 12), at), QStringLiteral("1"), at.toString()}, &error));
        const QDateTime now(QDate(2026, 12, 15), QTime(12, 0));
        // The window ends at a time of day, not at a day's start: with now at 12:00 on the 15th,
        // the 11:00 message on the 12th is dropped and the 13:00 one is kept.
        QCOMPARE(store.readKept(3, now).entries.size(), 1);
        QCOMPARE(store.readKept(3, now).entries.first().time.time(), QTime(13, 0));
        QCOMPARE(store.readKept(0, now).entries.size(), 2);
    }

    void unwritableFolderIsTold()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("SMSInbox")));
        // A plain file named SMSInbox stops the folder from being made, so append must fail and
        // set error.
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
        blocker.close();
        QString error;
        QVERIFY(!InboxStore(dir.path())
                     .append({QDateTime::currentDateTime(), QStringLiteral("1"), QStringLiteral("x")}, &error));
        // Only the start of the error text is fixed; the rest varies with the failing step.
        QVERIFY2(error.startsWith(QStringLiteral("无法")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestInboxStore)
#include "tst_inboxstore.moc"
