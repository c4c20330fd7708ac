/*
 * Exercises RunLog, which writes time-stamped lines into day files under SMSLogs and reports its
 * own write failures to Log4Qel_Err.log. Each case makes a TempProgramFolder and a ManualClock,
 * passes the clock to RunLog as its time source, and then compares file bytes exactly, so stamps,
 * code page and CR LF endings are all pinned down. initTestCase must run first to make GBK the
 * legacy code page. Later cases block files and folders with directories, hold the day file open
 * from a shell, write from two threads, and finally drive the free functions that InitRunLog sets
 * up.
 */
#include "platform/codec.h"
#include "runlog/log4qelunt.h"
#include "runlog/runlog.h"
#include "tempfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// A clock the test moves by hand; read from any thread.
class ManualClock
{
public:
    // Milliseconds since the epoch in an atomic, so set, advance and reads are single operations;
    // in twoThreadsNeverInterleave the writer threads advance it while RunLog reads it.
    explicit ManualClock(const QDateTime &start) : m_ms(start.toMSecsSinceEpoch()) {}
    void set(const QDateTime &t) { m_ms = t.toMSecsSinceEpoch(); }
    void advance(qint64 ms) { m_ms += ms; }
    // The returned clock captures this, so the ManualClock must outlive every RunLog or global
    // setting that holds it; processLog clears the global clock before its clock goes out of
    // scope.
    [[nodiscard]] RunLog::Clock function()
    {
        return [this] { return QDateTime::fromMSecsSinceEpoch(m_ms.load()); };
    }

private:
    std::atomic<qint64> m_ms;
};

// Parses local date-time text with milliseconds, such as 2024-05-01 10:11:12.345, matching the
// precision of the stamps.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// A missing or unreadable file reads as empty, so a comparison with expected content also fails
// when the file was never made.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray gbk(const QString &text)
{
    // Encodes expected text with an explicit GBK codec, so the expectations do not depend on the
    // legacy setting.
    return Codec("GBK").fromUnicode(text);
}

// Selects which RunLog call entryLine makes for a row.
enum Entry { LogText, LogBytes, ErrorText, ErrorFmt };

} // namespace

class TestRunLog : public QObject
{
    Q_OBJECT

private slots:
    // writeLog(QString) encodes with the legacy code page; setting GBK makes the Chinese rows and
    // the '?' row predictable.
    void initTestCase() { Codec::setLegacy("GBK"); }

    void entryLine_data();
    void entryLine();
    void dayFilesAndMidnight();
    void dayFileCannotBeWritten();
    void errorLogCannotBeWrittenEither();
    void folderCannotBeCreated();
    void folderRecreatedAfterASecond();
    void fileHeldOpenByAnotherProcess();
    void twoThreadsNeverInterleave();
    void processLog();
};

void TestRunLog::entryLine_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("line");
    // Each line begins with the time only, HH:mm:ss.zzz and a blank; the date goes into the file
    // name instead.
    const QByteArray stamp("10:11:12.345 ");
    QTest::newRow("ascii") << int(LogText) << "hello" << QStringList{} << stamp + "hello\r\n";
    QTest::newRow("chinese in GBK") << int(LogText) << QStringLiteral("发送失败") << QStringList{}
                                    << stamp + gbk(QStringLiteral("发送失败")) + "\r\n";
    // The log does not refuse a character outside GBK: the emoji is written as a single '?'.
    QTest::newRow("outside the code page")
        << int(LogText) << QStringLiteral("a😀b") << QStringList{} << stamp + "a?b\r\n";
    // Bytes go to the file unconverted; only the stamp and CR LF are added.
    QTest::newRow("bytes as given") << int(LogBytes) << "" << QStringList{} << stamp + "\xB7\xA2\r\n";
    // Line breaks inside an entry are left as they are; the entry still gets a single stamp and
    // one CR LF at its end.
    QTest::newRow("CR inside, one stamp")
        << int(LogText) << "first\rsecond\r\nthird" << QStringList{} << stamp + "first\rsecond\r\nthird\r\n";
    QTest::newRow("error prefix") << int(ErrorText) << "x" << QStringList{} << stamp + "[ERROR] x\r\n";
    // Each %s takes the next argument in turn, the [ERROR] prefix follows the stamp, and CR inside
    // the format is kept.
    QTest::newRow("rest client reply") << int(ErrorFmt) << "Body:\r%sResponse:\r%s"
                                       << QStringList{"{\"a\":1}", "<html>"}
                                       << stamp + "[ERROR] Body:\r{\"a\":1}Response:\r<html>\r\n";
    QTest::newRow("failed number") << int(ErrorFmt) << "%s" << QStringList{QStringLiteral("13800138000发送失败:超时")}
                                   << stamp + "[ERROR] " + gbk(QStringLiteral("13800138000发送失败:超时")) + "\r\n";
    // With one argument for two %s the second becomes empty, %% becomes %, and %d is left as
    // written.
    QTest::newRow("missing argument, percent")
        << int(ErrorFmt) << "%s|%s|100%%|%d" << QStringList{"a"} << stamp + "[ERROR] a||100%|%d\r\n";
}

void TestRunLog::entryLine()
{
    QFETCH(int, entry);
    QFETCH(QString, text);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, line);
    TempProgramFolder home;
    ManualClock clock(at("2024-05-01 10:11:12.345"));
    RunLog log(home.path(), clock.function());
    switch (Entry(entry)) {
    case LogText:
        log.writeLog(text);
        break;
    case LogBytes:
        log.writeLog(QByteArray("\xB7\xA2"));
        break;
    case ErrorText:
        log.writeErrorLog(text);
        break;
    case ErrorFmt:
        log.writeErrorLogFmt(text, args);
        break;
    }
    // Error entries also go to the day file for the clock's date; Log4Qel_Err.log is only for the
    // log's own failures, so it must not exist.
    QCOMPARE(readFile(home.file("SMSLogs/2024-05-01.log")), line);
    QVERIFY(!QFile::exists(home.file("Log4Qel_Err.log")));
}

void TestRunLog::dayFilesAndMidnight()
{
    TempProgramFolder home;
    ManualClock clock(at("2024-05-01 23:59:58.000"));
    RunLog log(home.path(), clock.function());
    log.writeLog(QStringLiteral("one"));
    // 23:59:59.999 is still 2024-05-01; one millisecond later the entry goes to a new file,
    // because the file is chosen per entry from the clock's date.
    clock.set(at("2024-05-01 23:59:59.999"));
    log.writeLog(QStringLiteral("two"));
    clock.set(at("2024-05-02 00:00:00.000"));
    log.writeLog(QStringLiteral("three"));
    QCOMPARE(readFile(home.file("SMSLogs/2024-05-01.log")), QByteArray("23:59:58.000 one\r\n23:59:59.999 two\r\n"));
    QCOMPARE(readFile(home.file("SMSLogs/2024-05-02.log")), QByteArray("00:00:00.000 three\r\n"));
    // SMSLogs holds exactly the two day files and nothing else.
    QCOMPARE(QDir(home.file("SMSLogs")).entryList(QDir::Files).size(), 2);
}

// The entry is dropped; the error log gets one line with the reason per failure.
void TestRunLog::dayFileCannotBeWritten()
{
    TempProgramFolder home;
    ManualClock clock(at("2024-05-01 10:11:12.345"));
    RunLog log(home.path(), clock.function());
    // Creates SMSLogs, so the directory made next is the only obstacle.
    log.ensureLogFolder();
    QVERIFY(QDir(home.file("SMSLogs")).mkdir("2024-05-01.log")); // a folder where the day file belongs
    log.writeLog(QStringLiteral("lost"));
    clock.advance(5);
    log.writeErrorLog(QStringLiteral("lost too"));
    // Two failed writes give two CR LF lines, so splitting on LF yields three pieces, the last one
    // empty.
    const QList<QByteArray> lines = readFile(home.file("Log4Qel_Err.log")).split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[2].isEmpty());
    // An error-log stamp carries the date as well as the time, and the line names the file that
    // could not be opened.
    QVERIFY2(lines[0].startsWith("2024-05-01 10:11:12.345 Cannot open file \""), lines[0]);
    QVERIFY2(lines[0].contains("2024-05-01.log"), lines[0]);
    QVERIFY(lines[0].endsWith('\r'));
    // The 5 ms advance shows each failure is stamped when it happens: .345 plus 5 gives .350.
    QVERIFY2(lines[1].startsWith("2024-05-01 10:11:12.350 "), lines[1]);
    // The entry text itself is dropped and never copied into the error log.
    QVERIFY(!readFile(home.file("Log4Qel_Err.log")).contains("lost"));
}

void TestRunLog::errorLogCannotBeWrittenEither()
{
    TempProgramFolder home;
    // Without a clock RunLog uses the real time, so the blocking directory is named from
    // QDate::currentDate.
    RunLog log(home.path());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("SMSLogs/%1.log").arg(QDate::currentDate().toString(Qt::ISODate))));
    QVERIFY(QDir(home.path()).mkdir("Log4Qel_Err.log"));
    // Both the day file and the error log are directories; the entry and its failure report are
    // lost without a crash.
    log.writeLog(QStringLiteral("nowhere to go")); // swallowed, no crash
    // appendToLogFile into a missing folder fails the same way, and Log4Qel_Err.log is left a
    // directory.
    log.appendToLogFile(home.file("no/such/folder/x.log"), "x");
    QVERIFY(QFileInfo(home.file("Log4Qel_Err.log")).isDir());
}

void TestRunLog::folderCannotBeCreated()
{
    TempProgramFolder home;
    home.write("SMSLogs", "a file where the folder belongs");
    ManualClock clock(at("2024-05-01 08:00:00.000"));
    RunLog log(home.path(), clock.function());
    // Failing to create the folder here is silent; only the write that follows reports it, as one
    // line.
    log.ensureLogFolder(); // not reported
    QVERIFY(!QFile::exists(home.file("Log4Qel_Err.log")));
    log.writeLog(QStringLiteral("entry"));
    const QByteArray err = readFile(home.file("Log4Qel_Err.log"));
    QVERIFY2(err.startsWith("2024-05-01 08:00:00.000 Cannot open file \""), err.constData());
    QCOMPARE(err.count('\n'), 1);
}

void TestRunLog::folderRecreatedAfterASecond()
{
    TempProgramFolder home;
    ManualClock clock(at("2024-05-01 08:00:00.000"));
    RunLog log(home.path(), clock.function());
    log.ensureLogFolder();
    QVERIFY(QDir(home.file("SMSLogs")).removeRecursively());

    // Within the second of the last check the folder is not looked at.
    clock.advance(1000);
    // Exactly 1000 ms after the last check the folder is not examined, so the write fails and adds
    // one error line.
    log.writeLog(QStringLiteral("within"));
    QVERIFY(!QFile::exists(home.file("SMSLogs")));
    QCOMPARE(readFile(home.file("Log4Qel_Err.log")).count('\n'), 1);

    // At 1001 ms the check runs again and recreates SMSLogs, and the entry lands with the stamp
    // 08:00:01.001.
    clock.advance(1);
    log.writeLog(QStringLiteral("after"));
    QCOMPARE(readFile(home.file("SMSLogs/2024-05-01.log")), QByteArray("08:00:01.001 after\r\n"));

    // A clock set back does not stop the checks.
    QVERIFY(QDir(home.file("SMSLogs")).removeRecursively());
    clock.set(at("2024-05-01 07:00:00.000"));
    // A clock moved back an hour before the last check still triggers a check, so a negative
    // elapsed time counts as due.
    log.writeLog(QStringLiteral("set back"));
    QCOMPARE(readFile(home.file("SMSLogs/2024-05-01.log")), QByteArray("07:00:00.000 set back\r\n"));
}

// Another program holding the day file open for reading and writing does not
// stop the log; both writers' lines are kept.
void TestRunLog::fileHeldOpenByAnotherProcess()
{
    TempProgramFolder home;
    ManualClock clock(at("2024-05-01 09:00:00.000"));
    RunLog log(home.path(), clock.function());
    log.ensureLogFolder();
    const QString day = home.file("SMSLogs/2024-05-01.log");
    QProcess holder;
    // The shell keeps descriptor 3 open for reading and writing and descriptor 4 for appending,
    // writes other, prints ready and waits for a line before writing late.
    holder.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                             QStringLiteral("exec 3<>\"$1\"; exec 4>>\"$1\"; printf 'other\\r\\n' >&4; "
                                                            "echo ready; read x; printf 'late\\r\\n' >&4"),
                                             QStringLiteral("sh"), day});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead());
    QCOMPARE(holder.readAllStandardOutput(), QByteArray("ready\n"));
    // Written while the other process holds the file open; RunLog appends after other instead of
    // overwriting it.
    log.writeLog(QStringLiteral("ours"));
    holder.write("\n");
    QVERIFY(holder.waitForFinished());
    // The three lines in the order written show that both writers append at the current end of the
    // file.
    QCOMPARE(readFile(day), QByteArray("other\r\n09:00:00.000 ours\r\nlate\r\n"));
    QVERIFY(!QFile::exists(home.file("Log4Qel_Err.log")));
}

void TestRunLog::twoThreadsNeverInterleave()
{
    TempProgramFolder home;
    ManualClock clock(at("2024-05-01 12:00:00.000"));
    RunLog log(home.path(), clock.function());
    constexpr int kPerThread = 400;
    auto writer = [&](const QString &name) {
        for (int i = 0; i < kPerThread; ++i) {
            // 800 advances of 3 ms span 2.4 s, so several once-a-second folder checks happen while
            // the other thread writes.
            clock.advance(3); // folder checks happen along the way
            // Odd rounds take the formatted error path and even rounds the plain one, so both
            // calls contend for the same file.
            if (i % 2)
                log.writeErrorLogFmt(QStringLiteral("%s-%s"), {name, QString::number(i)});
            else
                log.writeLog(QStringLiteral("%1-%2 长一点的文字").arg(name).arg(i));
        }
    };
    std::thread ui(writer, QStringLiteral("ui"));
    std::thread sender(writer, QStringLiteral("sender"));
    ui.join();
    sender.join();
    const QString text = Codec("GBK").toUnicode(readFile(home.file("SMSLogs/2024-05-01.log")));
    QVERIFY(text.endsWith(QStringLiteral("\r\n")));
    // After the final CR LF is dropped, splitting must give exactly 800 lines; a torn or merged
    // entry would change the count or fail the pattern.
    const QStringList lines = text.chopped(2).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 2 * kPerThread);
    // Each line must be one whole entry: a stamp followed either by [ERROR] with a name and
    // number, or by a name and number with the Chinese text.
    static const QRegularExpression shape(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (\\[ERROR\\] (ui|sender)-\\d+|(ui|sender)-\\d+ 长一点的文字)$"));
    for (const QString &l : lines)
        QVERIFY2(shape.match(l).hasMatch(), qPrintable(l));
}

void TestRunLog::processLog()
{
    TempProgramFolder home;
    ManualClock clock(at("2024-06-30 18:30:00.250"));
    // The global clock is set before InitRunLog, so both entries carry 18:30:00.250.
    SetRunLogClock(clock.function());
    // InitRunLog creates SMSLogs in the program folder that TempProgramFolder provides.
    InitRunLog();
    QVERIFY(QFileInfo(home.file("SMSLogs")).isDir());
    WriteErrorLogFmt(QStringLiteral("%s"), {QStringLiteral("13800138000发送失败:超时")});
    WriteLog("plain");
    // AppendToLogFile writes the bytes as given: no stamp and no CR LF.
    AppendToLogFile(home.file("other.log"), "raw");
    // Clearing the global clock before clock is destroyed stops the global log from holding a
    // lambda into a destroyed ManualClock.
    SetRunLogClock({});
    QCOMPARE(readFile(home.file("SMSLogs/2024-06-30.log")),
             "18:30:00.250 [ERROR] " + gbk(QStringLiteral("13800138000发送失败:超时")) + "\r\n18:30:00.250 plain\r\n");
    QCOMPARE(readFile(home.file("other.log")), QByteArray("raw"));
}

QTEST_GUILESS_MAIN(TestRunLog)
#include "tst_runlog.moc"
