// sms-send and the records of a batch at their edges: a journal left by a
// kill at the very end of its batch, and a program folder whose disk is full.

#include "modemsimulator.h"
#include "scriptedhttpserver.h"
#include "smssendrun.h"
#include "tempfolder.h"

#include "journal/batchrecords.h"
#include "journal/journalwriter.h"
#include "platform/codec.h"
#include "rest/restaccountfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTest>

namespace {

// A program folder whose REST service is the test's peer; sms-send runs on
// it as a child process.
struct RestFolder
{
    TempProgramFolder dir;
    ScriptedHttpServer server;

    RestFolder() { setUp(); }
    ~RestFolder()
    {
        if (m_mounted)
            (void)QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), dir.path()});
    }

    // The program folder on a file system of its own of sizeKb kilobytes
    // (tmpfs: mounting needs root), with the settings files written anew.
    [[nodiscard]] bool mountSmall(int sizeKb)
    {
        m_mounted =
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=%1k").arg(sizeKb), QStringLiteral("tmpfs"), dir.path()}) == 0;
        if (m_mounted)
            setUp();
        return m_mounted;
    }
    // Fills the file system up to freeBytes left (0: full).
    void fill(qint64 freeBytes) const
    {
        QFile filler(dir.file(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (QStorageInfo(dir.path()).bytesAvailable() > freeBytes) {
            const qint64 over = QStorageInfo(dir.path()).bytesAvailable() - freeBytes;
            if (filler.write(block.constData(), std::min<qint64>(over, block.size())) <= 0 || !filler.flush())
                break;
        }
    }
    void unfill() const { QFile::remove(dir.file(QStringLiteral("filler"))); }

    void setUp()
    {
        server.setResponder(
            [](const auto &) { return ScriptedHttpServer::Reply::ok("{\"success\":true}", "application/json"); });
        dir.write(QStringLiteral("SMS.ini"),
                  QStringLiteral("[Options]\r\nTickMs=0\r\nHttpTimeoutMs=3000\r\nRestBaseUrl=%1\r\n")
                      .arg(server.url(QStringLiteral("/sms-rest/")))
                      .toUtf8());
        (void)RestAccountFile(QStringLiteral("mirtz")).save(QStringLiteral("shop"), QStringLiteral("secret"));
        dir.write(QStringLiteral("TavrelTemplate.ini"),
                  Codec::legacy().fromUnicode(QStringLiteral("[充值]\r\nTemplateID=SMS_1\r\n")));
        dir.write(QStringLiteral("t.txt"), kTemplateText.toUtf8());
    }

    [[nodiscard]] Run run(const QStringList &arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SMS_HOME"), dir.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(SMS_SEND_PATH), arguments);
        Run r;
        if (!p.waitForStarted(10000))
            return r;
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    [[nodiscard]] QStringList files(const QString &folder, const QString &pattern) const
    {
        return QDir(dir.file(folder)).entryList({pattern}, QDir::Files);
    }

private:
    bool m_mounted = false;
};

QStringList numbers(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::number(13900000001LL + i);
    return list;
}

} // namespace

class TestSmsSendRecords : public QObject
{
    Q_OBJECT
private slots:
    void settlesABatchKilledAtItsEnd_data();
    void settlesABatchKilledAtItsEnd();
    void fullDisk_data();
    void fullDisk();
    void waitsForDeliveryReports();
};

void TestSmsSendRecords::settlesABatchKilledAtItsEnd_data()
{
    QTest::addColumn<bool>("endRecord"); // its end record was written before the kill
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    const QStringList batch{QStringLiteral("--channel"), QStringLiteral("rest"),   QStringLiteral("--numbers"),
                            QStringLiteral("n.txt"),     QStringLiteral("--text"), QStringLiteral("t.txt")};
    for (const bool end : {true, false}) {
        const char *when = end ? "after its end record" : "before its end record";
        QTest::addRow("%s, --resume", when) << end << QStringList{QStringLiteral("--resume")} << 3;
        QTest::addRow("%s, --discard", when) << end << QStringList{QStringLiteral("--discard")} << 0;
        QTest::addRow("%s, a new batch", when) << end << batch << 0;
    }
}

// A batch killed at its very end (every number has its outcome, the report
// and the finished name not yet there): any start of sms-send writes its
// report and gives the journal its finished name, as the window's start does.
void TestSmsSendRecords::settlesABatchKilledAtItsEnd()
{
    QFETCH(bool, endRecord);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    RestFolder f;
    f.dir.write(QStringLiteral("n.txt"), "13900000009\n");
    JournalHeader h;
    h.channel = JournalChannel::Rest;
    h.caption = QStringLiteral("岚朵短信");
    h.started = QStringLiteral("2026-01-01T12:00:00");
    h.text = kTemplateText;
    h.pieces = 1;
    h.lines = {QStringLiteral("13900000001"), QStringLiteral("13900000002"), QStringLiteral("13900000003")};
    QString error;
    std::unique_ptr<JournalWriter> w = JournalWriter::create(JournalFolder(f.dir.path()), h, &error);
    QVERIFY2(w, qPrintable(error));
    for (int line = 1; line <= 3; ++line) {
        w->handingOver(line, line);
        w->outcome(JournalOutcome::Sent);
    }
    if (endRecord)
        w->end(true);
    w->close();
    const QString journal = QFileInfo(w->path()).fileName();
    w.reset();

    const Run r = f.run(arguments);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
    QVERIFY(f.files(QStringLiteral("SMSJournal"), QStringLiteral("*.open")).isEmpty());
    QString finished = journal;
    finished.replace(QStringLiteral(".open"), QStringLiteral(".journal"));
    QVERIFY(f.files(QStringLiteral("SMSJournal"), QStringLiteral("*.journal")).contains(finished));
    QString report = journal;
    report.replace(QStringLiteral(".open"), QStringLiteral(".csv"));
    const QString csv = QString::fromUtf8(f.dir.read(QStringLiteral("SMSReports/") + report));
    for (const QString &number : h.lines)
        QVERIFY2(csv.contains(number + QStringLiteral(",岚朵短信,成功")), qPrintable(csv));
    // Nothing of that batch went out again.
    for (const auto &request : f.server.requests())
        for (const QString &number : h.lines)
            QVERIFY(!request.body.contains(number.toUtf8()));
}

void TestSmsSendRecords::fullDisk_data()
{
    QTest::addColumn<int>("count");    // numbers of the batch
    QTest::addColumn<int>("freeKb");   // left free on the disk at the start
    QTest::addColumn<bool>("failing"); // the service fails every number with a long reason
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told"); // on standard error
    QTest::addColumn<bool>("allSent"); // every number went out (else none, or up to a stop)
    // Nothing can be written: no journal, nothing sent.
    QTest::newRow("full at the start") << 6000 << 16 << false << 3 << QStringLiteral("无法写入发送记录") << false;
    // The journal's list fits, the room for its records does not.
    QTest::newRow("room for the header only")
        << 8000 << 148 << false << 3 << QStringLiteral("无法写入发送记录") << false;
    // Every record fits in the room taken ahead; the run log and the report
    // fill the disk.
    QTest::newRow("report does not fit") << 4000 << 300 << false << 4
                                         << QStringLiteral("发送报告没有写成(磁盘空间不足),下次启动时补写") << true;
    // Long failure reasons outgrow the room taken ahead: the journal needs
    // more in the middle of the batch, and there is none.
    QTest::newRow("records outgrow their room")
        << 4000 << 300 << true << 2 << QStringLiteral("无法写入发送记录") << false;
}

// A program folder whose disk is full: a batch without its journal does not
// start, a journal that cannot take the next record stops the batch before
// the next number, a report is whole or absent (and written by a later
// start), and every reason is said in words.
void TestSmsSendRecords::fullDisk()
{
    QFETCH(int, count);
    QFETCH(int, freeKb);
    QFETCH(bool, failing);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    QFETCH(bool, allSent);
    RestFolder f;
    if (!f.mountSmall(2048))
        QSKIP("no small file system for the program folder (mounting a tmpfs needs root)");
    if (failing)
        f.server.setResponder([](const auto &) {
            return ScriptedHttpServer::Reply::ok("{\"success\":\"false\",\"msg\":\"" + QByteArray(400, 'r') + "\"}",
                                                 "application/json");
        });
    f.dir.write(QStringLiteral("n.txt"), numbers(count).join(u'\n').toUtf8());
    f.fill(qint64(freeKb) * 1024);
    const Run r = f.run({QStringLiteral("--channel"), QStringLiteral("rest"), QStringLiteral("--numbers"),
                         QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("t.txt")});
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString::number(r.exitCode) + u' ' + r.err));
    QVERIFY2(r.err.contains(told), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("磁盘空间不足")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("Unknown error")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("发送报告:")), qPrintable(r.err));
    // Never a report cut short, nor its temporary file.
    QCOMPARE(f.files(QStringLiteral("SMSReports"), QStringLiteral("*")), QStringList());
    const int requests = f.server.requestCount();
    if (allSent)
        QCOMPARE(requests, count);
    else if (exitCode == 3)
        QCOMPARE(requests, 0);
    else
        QVERIFY(requests > 0 && requests < count);
    // A run-log entry that could not be written is told once.
    QVERIFY(r.err.count(QStringLiteral("运行日志没有写成")) <= 1);
    if (exitCode == 4)
        QVERIFY2(r.err.contains(QStringLiteral("已发送, 但发送报告没有写成")), qPrintable(r.err));
    // Nothing that a later start could take for a batch to resume, or send again.
    QVERIFY(f.files(QStringLiteral("SMSJournal"), QStringLiteral("*.open")).isEmpty());

    // With room again, the next start writes the report that is missing.
    f.unfill();
    const Run next = f.run({QStringLiteral("--resume")});
    QCOMPARE(next.exitCode, 3); // nothing to continue
    QCOMPARE(f.server.requestCount(), requests);
    const QStringList reports = f.files(QStringLiteral("SMSReports"), QStringLiteral("*.csv"));
    if (exitCode == 3) {
        QCOMPARE(reports, QStringList());
        return;
    }
    QCOMPARE(reports.size(), 1);
    const QByteArray csv = f.dir.read(QStringLiteral("SMSReports/") + reports.first());
    QCOMPARE(csv.count("\r\n"), count + 1);
    QVERIFY(csv.endsWith("\r\n"));
}

// A modem batch whose frames ask for delivery reports waits for them (at most
// DeliveryWaitMinutes, less when all are in) before it ends: the report has
// the final "送达" values.
void TestSmsSendRecords::waitsForDeliveryReports()
{
    ModemSimulator sim;
    if (!sim.isValid())
        QSKIP(qPrintable(sim.setupError()));
    sim.setAutoStatusReport(0, 1500); // delivered, 1.5 s after each frame's answer
    RestFolder f;
    f.dir.write(QStringLiteral("SMS.ini"), QStringLiteral("[Options]\r\nTickMs=0\r\nDeliveryWaitMinutes=2\r\n"
                                                          "[SerialPorts]\r\n7=%1\r\n")
                                               .arg(sim.devicePath())
                                               .toUtf8());
    f.dir.write(QStringLiteral("ZAZARAD1.Ini"),
                "[ZOdodIVIZova]\r\ncbCom.Text=\"7\"\r\ncbSendStatReturn.Checked=True\r\n");
    f.dir.write(QStringLiteral("n.txt"), numbers(2).join(u'\n').toUtf8());
    f.dir.write(QStringLiteral("m.txt"), QStringLiteral("你好").toUtf8());
    const Run r = f.run({QStringLiteral("--channel"), QStringLiteral("modem"), QStringLiteral("--numbers"),
                         QStringLiteral("n.txt"), QStringLiteral("--text"), QStringLiteral("m.txt")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("自动发送: 等待送达报告(最多2分钟)")), qPrintable(r.err));
    const QStringList reports = f.files(QStringLiteral("SMSReports"), QStringLiteral("*.csv"));
    QCOMPARE(reports.size(), 1);
    const QString csv = QString::fromUtf8(f.dir.read(QStringLiteral("SMSReports/") + reports.first()));
    QVERIFY2(csv.count(QStringLiteral(",已送达 ")) == 2, qPrintable(csv));
    QVERIFY2(!csv.contains(QStringLiteral("等待中")), qPrintable(csv));
}

QTEST_GUILESS_MAIN(TestSmsSendRecords)
#include "tst_smssendrecords.moc"
