/*
 * Checks LoadSmsFile on files written into a temporary program folder. load_data's contents are
 * encoded as GBK, and each row lists the recipients before the marker line and the message text
 * after it. Further tests cover a UTF-8 file with a byte order mark, an absent file reported as ok
 * but not found, and a directory in the file's place reported as not ok with an error naming the
 * file.
 */
#include "batch/smsfile.h"
#include "platform/codec.h"
#include "tempfolder.h"

#include <QDir>
#include <QTest>

class TestSmsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The file as the Windows version's operators write it: GBK, CR LF.
    void load_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QString>("message");

        QTest::newRow("two numbers, marker, two text lines")
            << "13900000001\r\n13900000002\r\n发送内容\r\n明天上午九点开会\r\n请准时参加\r\n"
            << QStringList{"13900000001", "13900000002"} << "明天上午九点开会\r\n请准时参加";
        QTest::newRow("marker with blanks around") << "13900000001\r\n  \t发送内容  \r\n正文\r\n"
                                                   << QStringList{"13900000001"} << "正文";
        // Empty lines are dropped everywhere and leading blanks are trimmed, but trailing blanks
        // stay. Message lines are joined with CR LF.
        QTest::newRow("empty lines vanish, leading blanks go, trailing stay")
            << "\r\n  13900000001 \r\n\r\n\t13900000002\r\n发送内容\r\n\r\n  第一行\r\n\r\n第二行  "
            << QStringList{"13900000001 ", "13900000002"} << "第一行\r\n第二行  ";
        // Without a marker every line is a recipient, and a line with semicolons stays one entry.
        QTest::newRow("no marker: recipients only") << "13900000001\r\n13900000002;13900000003\r\n"
                                                    << QStringList{"13900000001", "13900000002;13900000003"} << "";
        QTest::newRow("marker and nothing after it") << "13900000001\r\n发送内容\r\n"
                                                     << QStringList{"13900000001"} << "";
        // Only the first marker line splits the file; a later one is message text.
        QTest::newRow("a second marker is text") << "1\r\n发送内容\r\n发送内容\r\n" << QStringList{"1"} << "发送内容";
        // LF-only input still gives a message joined with CR LF.
        QTest::newRow("LF line breaks") << "1\n2\n发送内容\na\nb\n" << QStringList{"1", "2"} << "a\r\nb";
        QTest::newRow("last line without a line break") << "1\r\n发送内容\r\nab" << QStringList{"1"} << "ab";
        QTest::newRow("empty file") << "" << QStringList{} << "";
    }
    // ok and found must both hold for every row, even the empty file, which is found and yields
    // nothing.
    void load()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, recipients);
        QFETCH(QString, message);

        TempProgramFolder folder;
        const Codec gbk("GBK");
        QVERIFY(gbk.isValid());
        folder.write(kSmsFileName, gbk.fromUnicode(content));
        const SmsFileContent loaded = LoadSmsFile(folder.path());
        QVERIFY(loaded.ok);
        QVERIFY(loaded.found);
        QCOMPARE(loaded.recipients(), recipients);
        QCOMPARE(loaded.messageText, message);
    }

    void utf8WithByteOrderMark()
    {
        TempProgramFolder folder;
        folder.write(kSmsFileName, "\xEF\xBB\xBF" + QStringLiteral("13900000001\r\n发送内容\r\n你好\r\n").toUtf8());
        const SmsFileContent loaded = LoadSmsFile(folder.path());
        QCOMPARE(loaded.recipients(), QStringList{QStringLiteral("13900000001")});
        QCOMPARE(loaded.messageText, QStringLiteral("你好"));
    }

    void missingFileIsNoError()
    {
        TempProgramFolder folder;
        const SmsFileContent loaded = LoadSmsFile(folder.path());
        QVERIFY(loaded.ok);
        QVERIFY(!loaded.found);
        QVERIFY(loaded.recipients().isEmpty());
    }

    void unreadableFileGivesReason()
    {
        TempProgramFolder folder;
        // A directory with the file's name exists at the path but cannot be read as a file.
        QVERIFY(QDir(folder.path()).mkdir(kSmsFileName));
        const SmsFileContent loaded = LoadSmsFile(folder.path());
        QVERIFY(!loaded.ok);
        QVERIFY(loaded.error.contains(kSmsFileName));
        QVERIFY(loaded.recipients().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSmsFile)
#include "tst_smsfile.moc"
