// The console in automatic mode killed with SIGKILL at random moments of a
// batch and started again with "auto" until it ends by itself: every number
// reaches the peer at most once, none is skipped, and the final report
// agrees with what the peer received. One table row per channel, each against
// its real peer: the REST service, the modem simulator on a pseudo-terminal,
// the two SOAP services and the gateway table of a MariaDB server.

#include "journal/batchrecords.h"
#include "mariadbpeer.h"
#include "modemsimulator.h"
#include "scriptedhttpserver.h"
#include "soapcall.h"
#include "tempfolder.h"

#include "platform/codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <mutex>

namespace {

constexpr int kKills = 20;
// About as long as the console takes from its start to its first send.
constexpr int kStartMicroseconds = 150000;

QString ConsolePath()
{
    const QByteArray set = qgetenv("SMS_EXECUTABLE");
    if (!set.isEmpty())
        return QString::fromLocal8Bit(set);
    // The build puts the console at the top of the build tree.
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString &candidate : {QStringLiteral("../SMS"), QStringLiteral("../src/app/SMS")})
        if (QFile::exists(here.filePath(candidate)))
            return QDir::cleanPath(here.filePath(candidate));
    return here.filePath(QStringLiteral("../SMS"));
}

QString NumberAt(int i)
{
    return QString::number(13900000000LL + i);
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// One channel's peer: the settings that point the console at it, the
// message text, and what it has received so far.
class Peer
{
public:
    virtual ~Peer() = default;
    // Empty when the peer is up; otherwise why the row cannot run.
    [[nodiscard]] virtual QString setupError() const { return {}; }
    // SMS.ini and whatever else the channel needs in the program folder.
    virtual void prepare(const QString &folder) = 0;
    [[nodiscard]] virtual QByteArray text() const { return "明天上午九点开会"; }
    // Every number as it arrived, once per arrival.
    [[nodiscard]] virtual QStringList received() = 0;
    // How many numbers have arrived; polled while the console runs.
    [[nodiscard]] virtual int receivedCount() { return int(received().size()); }
    // How long to wait between two polls.
    [[nodiscard]] virtual unsigned long pollMicroseconds() const { return 200; }
};

// A SOAP or REST peer that records the numbers its send operation carried.
class HttpPeer : public Peer
{
public:
    QStringList received() override
    {
        std::lock_guard lock(m_mutex);
        return m_numbers;
    }
    int receivedCount() override
    {
        std::lock_guard lock(m_mutex);
        return int(m_numbers.size());
    }

protected:
    void record(const QString &numbers)
    {
        std::lock_guard lock(m_mutex);
        m_numbers << numbers.split(u';', Qt::SkipEmptyParts);
    }

private:
    std::mutex m_mutex;
    QStringList m_numbers;

protected:
    ScriptedHttpServer m_server; // last: it stops before what its responder records into
};

class RestPeer final : public HttpPeer
{
public:
    RestPeer()
    {
        m_server.setResponder([this](const ScriptedHttpServer::Request &r) {
            const qsizetype at = r.body.indexOf("\"telphone\":\"") + 12;
            record(QString::fromUtf8(r.body.mid(at, r.body.indexOf('"', at) - at)));
            return ScriptedHttpServer::Reply::ok("{\"success\":true}", "application/json");
        });
    }
    void prepare(const QString &folder) override
    {
        WriteFile(folder + QStringLiteral("/SMS.ini"), "[Options]\r\nTickMs=0\r\nHttpTimeoutMs=5000\r\nRestBaseUrl=" +
                                                           m_server.url(QStringLiteral("/sms-rest/")).toUtf8() +
                                                           "\r\n");
        WriteFile(folder + QStringLiteral("/TavrelTemplate.ini"), "[A]\r\nTemplateID=SMS_9\r\n");
    }
    QByteArray text() const override { return "{\"template_type\":\"T\",\"SMSTYPE\":\"A\",\"code\":\"1234\"}"; }
};

// A SOAP answer: element (in namespace ns) holding inner.
ScriptedHttpServer::Reply SoapReply(const QByteArray &ns, const QByteArray &element, const QByteArray &inner)
{
    return ScriptedHttpServer::Reply::ok("<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
                                         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
                                         "<ns1:" +
                                         element + " xmlns:ns1=\"" + ns + "\">" + inner + "</ns1:" + element +
                                         "></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// Web channel 1: the session service. Every start logs in again (a killed
// console never logged out); the groups go out with UserSendMessageMul.
class Web1Peer final : public HttpPeer
{
public:
    Web1Peer()
    {
        m_server.setResponder([this](const ScriptedHttpServer::Request &request) {
            const SoapCall call = ParseSoapCall(request);
            const QByteArray ns = "urn:SmsServer_wsdl";
            const QByteArray element = call.operation.toUtf8() + "Response";
            if (call.operation == u"UserLoginIn")
                return SoapReply(ns, element, "<return>77</return>");
            if (call.operation == u"UserSendMessageMul") {
                // Only a logged-in session may send.
                if (call.params.value(QStringLiteral("UserId")) != u"77")
                    return SoapReply(ns, element,
                                     "<return><state>-1</state><WrongNumbers/><smsGroupID>0</smsGroupID></return>");
                record(call.params.value(QStringLiteral("Destnumbers")));
                return SoapReply(ns, element,
                                 "<return><state>0</state><WrongNumbers/><smsGroupID>1</smsGroupID></return>");
            }
            return SoapReply(ns, element, "<return>1</return>");
        });
    }
    void prepare(const QString &folder) override
    {
        WriteFile(folder + QStringLiteral("/SMS.ini"),
                  QStringLiteral("[Options]\r\nTickMs=0\r\nHttpTimeoutMs=5000\r\nWebLogoutWaitMs=0\r\n"
                                 "WebService1Host=127.0.0.1:%1\r\n")
                      .arg(m_server.port())
                      .toUtf8());
        WriteFile(folder + QStringLiteral("/ZAZARAD1.Ini"), "[ZOdodIVIZova]\r\nrbPhone.Checked=False\r\n"
                                                            "rbWeb.Checked=True\r\nedtUser.Text=\"shop\"\r\n"
                                                            "edtPassword.Text=\"pw\"\r\n");
    }
};

// Web channel 2: the document service, here with "逐个发送" (one number a
// request), while channel 1 sends groups.
class Web2Peer final : public HttpPeer
{
public:
    Web2Peer()
    {
        m_server.setResponder([this](const ScriptedHttpServer::Request &request) {
            const SoapCall call = ParseSoapCall(request);
            if (call.operation == u"SendMessage")
                record(call.params.value(QStringLiteral("in2")));
            const QString out = QStringLiteral("<root return=\"0\" info=\"提交成功\"/>").toHtmlEscaped();
            return SoapReply("http://sms.example", call.operation.toUtf8() + "Response",
                             "<ns1:out>" + out.toUtf8() + "</ns1:out>");
        });
    }
    void prepare(const QString &folder) override
    {
        WriteFile(folder + QStringLiteral("/SMS.ini"),
                  "[Options]\r\nTickMs=0\r\nHttpTimeoutMs=5000\r\nWebService2Namespace=http://sms.example\r\n");
        WriteFile(folder + QStringLiteral("/ZAZARAD1.Ini"),
                  "[ZOdodIVIZova]\r\nrbPhone.Checked=False\r\nrbWeb1.Checked=True\r\nedtUser.Text=\"shop\"\r\n"
                  "edtPassword.Text=\"pw\"\r\nchkOneSend.Checked=True\r\nedtWeb1Http.Text=\"" +
                      m_server.url(QStringLiteral("/CASServer/services/SmsAPI")).toUtf8() + "\"\r\n");
    }
};

class ModemPeer final : public Peer
{
public:
    QString setupError() const override { return m_sim.isValid() ? QString() : m_sim.setupError(); }
    void prepare(const QString &folder) override
    {
        // A short command limit: a modem left taking a PDU by the killed
        // program is noticed soon.
        WriteFile(folder + QStringLiteral("/SMS.ini"),
                  "[Options]\r\nTickMs=0\r\nModemCommandTimeoutMs=1000\r\n[SerialPorts]\r\n1=" +
                      m_sim.devicePath().toLocal8Bit() + "\r\n");
    }
    QStringList received() override
    {
        QStringList out;
        for (const QString &n : m_sim.numbers())
            out << (n.startsWith(QStringLiteral("86")) ? n.mid(2) : n);
        return out;
    }
    int receivedCount() override { return int(m_sim.numbers().size()); }

private:
    ModemSimulator m_sim;
};

// The database channel: what the SMS gateway would read is what the table
// holds, committed. Flushes of 5 rows, so that a batch of 300 has 60.
class DatabasePeer final : public Peer
{
public:
    DatabasePeer()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL"))) {
            m_error = QStringLiteral("Qt SQL driver QMYSQL missing (libqt6sql6-mysql)");
            return;
        }
        if (!m_peer.start(&m_error) || !m_peer.createGateway(&m_error))
            return;
        // The test reads the table as root through the server's socket.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), kConnection);
        db.setUserName(QStringLiteral("root"));
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_peer.socketPath());
        if (!db.open())
            m_error = QStringLiteral("cannot read the gateway table");
    }
    ~DatabasePeer() override
    {
        QSqlDatabase::database(kConnection, false).close();
        QSqlDatabase::removeDatabase(kConnection);
    }
    QString setupError() const override { return m_error; }
    void prepare(const QString &folder) override
    {
        WriteFile(folder + QStringLiteral("/SMS.ini"),
                  "[Options]\r\nTickMs=0\r\nGatewayDriver=QMYSQL\r\nGatewayBatchRows=5\r\n");
        WriteFile(folder + QStringLiteral("/ZAZARAD1.Ini"),
                  "[ZOdodIVIZova]\r\nrbPhone.Checked=False\r\nrbMobile.Checked=True\r\n");
        // The gateway dialog's values, stored where SMS_HOME (the program
        // folder) says.
        QString error;
        QVERIFY2(m_peer.saveGatewayDialog(&error), qPrintable(error));
    }
    QStringList received() override
    {
        QStringList out;
        QSqlQuery q(QSqlDatabase::database(kConnection));
        if (q.exec(QStringLiteral("select DEST_TELE_NUM from gw.sm")))
            while (q.next())
                out << q.value(0).toString();
        return out;
    }
    int receivedCount() override
    {
        QSqlQuery q(QSqlDatabase::database(kConnection));
        return q.exec(QStringLiteral("select count(*) from gw.sm")) && q.next() ? q.value(0).toInt() : 0;
    }
    unsigned long pollMicroseconds() const override { return 1000; }

private:
    static constexpr const char *kConnection = "killresume";
    MariaDbPeer m_peer;
    QString m_error;
};

std::unique_ptr<Peer> MakePeer(const QString &channel)
{
    if (channel == u"rest")
        return std::make_unique<RestPeer>();
    if (channel == u"modem")
        return std::make_unique<ModemPeer>();
    if (channel == u"web1")
        return std::make_unique<Web1Peer>();
    if (channel == u"web2")
        return std::make_unique<Web2Peer>();
    return std::make_unique<DatabasePeer>();
}

// The batch has ended for good: its journal took its finished name, which
// an automatic run gives it as its very last step. A start after that would
// be a new batch of "sms.txt", not a resume.
bool BatchEnded(const QString &folder)
{
    const QDir journals(JournalFolder(folder));
    return journals.entryList({QStringLiteral("*.open")}).isEmpty() &&
           !journals.entryList({QStringLiteral("*.journal")}).isEmpty();
}

// Whether the console has ended. QProcess learns that from its event loop,
// which does not run while the test polls the peer: ask it directly.
bool Ended(QProcess &p)
{
    return p.state() == QProcess::NotRunning || p.waitForFinished(0);
}

// What a stuck console leaves to look at: the files of the program folder
// with their sizes, and the end of today's run log.
QString FolderState(const QString &folder)
{
    QStringList files;
    for (const QString &sub : {QString(), kJournalFolderName, QStringLiteral("SMSLogs")})
        for (const QFileInfo &f : QDir(folder + u'/' + sub).entryInfoList(QDir::Files))
            files << sub + u'/' + f.fileName() + QStringLiteral(" (%1)").arg(f.size());
    QString runLog;
    const QFileInfoList logs = QDir(folder + QStringLiteral("/SMSLogs")).entryInfoList(QDir::Files, QDir::Time);
    if (!logs.isEmpty()) {
        QFile f(logs.first().filePath());
        if (f.open(QIODevice::ReadOnly))
            runLog = Codec::legacy().toUnicode(f.readAll().right(600)); // the run log is in the legacy code page
    }
    return files.join(QStringLiteral(", ")) + QStringLiteral("; run log ends: ") + runLog;
}

// Runs the console until the peer's received count passes each of the kill
// thresholds (killing it there), then once more until it ends by itself.
struct KillRun
{
    QString folder;
    Peer &peer;
    QStringList log;

    bool start(QProcess &p)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SMS_HOME"), folder);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(ConsolePath(), {QStringLiteral("auto")});
        return p.waitForStarted(10000);
    }

    bool run(QList<int> thresholds)
    {
        std::sort(thresholds.begin(), thresholds.end());
        for (int threshold : std::as_const(thresholds)) {
            QProcess p;
            if (!start(p))
                return false;
            QDeadlineTimer deadline(60000);
            // A threshold passed already (a web group counts 300 at once) is
            // a kill somewhere in the start: the resume's own records, the
            // login, the database connect, at the latest the first send.
            const int atStart = peer.receivedCount();
            const bool passed = atStart >= threshold;
            QElapsedTimer clock;
            clock.start();
            const qint64 startKillNs = qint64(QRandomGenerator::global()->bounded(kStartMicroseconds)) * 1000;
            const auto due = [&] {
                return passed ? clock.nsecsElapsed() >= startKillNs || peer.receivedCount() > atStart
                              : peer.receivedCount() >= threshold;
            };
            // A group or flush that may have gone out is never sent again,
            // so the peer may never reach a threshold: the console ends first.
            while (!due() && !Ended(p) && !deadline.hasExpired())
                QThread::usleep(peer.pollMicroseconds());
            // A moment later: inside a request, between two, inside a write.
            QThread::usleep(QRandomGenerator::global()->bounded(3000));
            if (Ended(p)) {
                log << QStringLiteral("ended by itself before threshold %1").arg(threshold);
                return true;
            }
            if (deadline.hasExpired()) {
                // Neither sending nor ending for a minute: an automatic batch
                // paused by a breakdown waits for a Continue nobody gives. It
                // is killed like the others and named in the log, with what
                // the folder shows (a question nobody answers, a lock).
                log << QStringLiteral("no progress for a minute at %1 received; %2")
                           .arg(peer.receivedCount())
                           .arg(FolderState(folder));
            }
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished(10000);
            log << QStringLiteral("killed at %1 received").arg(peer.receivedCount());
            if (BatchEnded(folder)) {
                // Killed while it ended, after its last step.
                log << QStringLiteral("the batch had ended");
                return true;
            }
        }
        QProcess last;
        if (!start(last))
            return false;
        const bool ended = last.waitForFinished(120000);
        log << QStringLiteral("last run ended %1, exit %2").arg(ended).arg(last.exitCode());
        if (!ended) {
            log << FolderState(folder);
            last.kill();
            last.waitForFinished();
        }
        return ended;
    }
};

QList<int> RandomThresholds(int numbers)
{
    QList<int> t;
    for (int i = 0; i < kKills; ++i)
        t << int(QRandomGenerator::global()->bounded(numbers - 10));
    return t;
}

// number -> 结果 of the final report.
QHash<QString, QString> ReportResults(const QString &folder, int *rows)
{
    QHash<QString, QString> results;
    QFile f(LatestReport(folder));
    if (!f.open(QIODevice::ReadOnly))
        return results;
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    *rows = int(lines.size()) - 1;
    for (const QString &line : lines.mid(1))
        results.insert(line.section(u',', 1, 1), line.section(u',', 3, 3));
    return results;
}

// unit: the lines that go to the channel together (a web group, a database
// flush); they share their outcome.
void CheckAgainstPeer(const QString &folder, const QStringList &received, int numbers, int unit)
{
    QHash<QString, int> times;
    for (const QString &n : received)
        ++times[n];
    int rows = 0;
    const QHash<QString, QString> results = ReportResults(folder, &rows);
    QCOMPARE(rows, numbers);
    int maybe = 0;
    int listed = 0; // numbers of the list the peer received
    for (int i = 0; i < numbers; ++i) {
        const QString n = NumberAt(i);
        const int count = times.value(n);
        const QString result = results.value(n);
        QVERIFY2(count <= 1, qPrintable(n + QStringLiteral(" received %1 times").arg(count)));
        listed += count;
        if (result == QStringLiteral("成功"))
            QVERIFY2(count == 1, qPrintable(n + QStringLiteral(" reported sent, received %1 times").arg(count)));
        else if (result == QStringLiteral("可能已发送"))
            ++maybe;
        else
            QFAIL(qPrintable(n + QStringLiteral(" reported ") + result));
        QVERIFY2(result == results.value(NumberAt(i - i % unit)),
                 qPrintable(n + QStringLiteral(" reported apart from the first of its %1 lines").arg(unit)));
    }
    QCOMPARE(listed, received.size()); // nothing but the list's numbers
    qInfo("%d numbers reported 可能已发送, %lld received", maybe, qlonglong(received.size()));
    QVERIFY(!QDir(JournalFolder(folder)).entryList({QStringLiteral("*.open")}).size());
}

} // namespace

class TestKillResume : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!QFile::exists(ConsolePath()))
            QSKIP("the console executable is not built");
    }

    void killedAndRestarted_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("numbers");
        QTest::addColumn<int>("unit"); // lines handed over together
        QTest::newRow("REST peer") << "rest" << 300 << 1;
        QTest::newRow("modem simulator") << "modem" << 300 << 1;
        // Thirty groups of 300: a kill costs a group or more, and twenty kills want groups to land in.
        QTest::newRow("web channel 1, groups") << "web1" << 9000 << 300;
        QTest::newRow("web channel 2, one by one") << "web2" << 300 << 1;
        QTest::newRow("database channel, MariaDB") << "database" << 300 << 5;
    }

    void killedAndRestarted()
    {
        QFETCH(QString, channel);
        QFETCH(int, numbers);
        QFETCH(int, unit);
        TempProgramFolder dir;
        const std::unique_ptr<Peer> peer = MakePeer(channel);
        if (const QString why = peer->setupError(); !why.isEmpty()) {
            if (channel == u"modem")
                QSKIP(qPrintable(why));
            QFAIL(qPrintable(why));
        }
        const QString folder = dir.path();
        peer->prepare(folder);
        QByteArray sms("\xEF\xBB\xBF"); // read as UTF-8
        for (int i = 0; i < numbers; ++i)
            sms += NumberAt(i).toLatin1() + "\r\n";
        sms += "发送内容\r\n" + peer->text();
        WriteFile(folder + QStringLiteral("/sms.txt"), sms);

        KillRun run{folder, *peer, {}};
        const bool ended = run.run(RandomThresholds(numbers));
        qInfo("%s", qPrintable(run.log.join(QStringLiteral("; "))));
        QVERIFY(ended);
        CheckAgainstPeer(folder, peer->received(), numbers, unit);
    }
};

QTEST_GUILESS_MAIN(TestKillResume)
#include "tst_killresume.moc"
