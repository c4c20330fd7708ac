// The inbox files: SMSInbox/<yyyyMMdd>.csv, written one message at a time and
// read back newest first.
#include "inbox/inboxstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestInboxStore : public QObject
{
    Q_OBJECT

private slots:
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
        const QDateTime time(QDate(2026, 12, 15), QTime(10, 20, 30));
        QString error;
        QVERIFY2(store.append({time.addSecs(-60), QStringLiteral("13800000000"), QStringLiteral("先到")}, &error),
                 qPrintable(error));
        QVERIFY2(store.append({time, number, text}, &error), qPrintable(error));

        const QList<InboxEntry> read = store.read(1, QDate(2026, 12, 15));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).time, time); // newest first
        QCOMPARE(read.at(0).number, number);
        QCOMPARE(read.at(0).text, text);
        QCOMPARE(read.at(1).text, QStringLiteral("先到"));
    }

    void fileLayoutAndModes()
    {
        QTemporaryDir dir;
        const InboxStore store(dir.path());
        const QDateTime day1(QDate(2026, 12, 14), QTime(23, 59, 59));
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
        QCOMPARE(::stat(qPrintable(file.fileName()), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(::stat(qPrintable(store.folder()), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        QCOMPARE(store.read(1, QDate(2026, 12, 15)).size(), 1);
        const QList<InboxEntry> both = store.read(2, QDate(2026, 12, 15));
        QCOMPARE(both.size(), 2);
        QCOMPARE(both.at(0).number, QStringLiteral("13900000002"));
    }

    void unwritableFolderIsTold()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("SMSInbox")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
        blocker.close();
        QString error;
        QVERIFY(!InboxStore(dir.path())
                     .append({QDateTime::currentDateTime(), QStringLiteral("1"), QStringLiteral("x")}, &error));
        QVERIFY2(error.startsWith(QStringLiteral("无法")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestInboxStore)
#include "tst_inboxstore.moc"
