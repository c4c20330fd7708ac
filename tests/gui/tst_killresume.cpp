// The console in automatic mode killed with SIGKILL at random moments of a
// batch and started again with "auto" until it ends by itself: every number
// reaches the peer at most once, none is skipped, and the final report
// agrees with what the peer received.

#include "journal/batchrecords.h"
#include "modemsimulator.h"
#include "scriptedhttpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <functional>

namespace {

constexpr int kNumbers = 300;
constexpr int kKills = 20;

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

// Runs the console until received() passes each of the kill thresholds
// (killing it there), then once more until it ends by itself.
struct KillRun
{
    QString folder;
    std::function<int()> received;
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
            while (received() < threshold && p.state() == QProcess::Running && !deadline.hasExpired())
                QThread::usleep(200);
            // A moment later: inside a request, between two, inside a write.
            QThread::usleep(QRandomGenerator::global()->bounded(3000));
            if (p.state() != QProcess::Running) {
                log << QStringLiteral("ended by itself before threshold %1").arg(threshold);
                return true;
            }
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished(10000);
            log << QStringLiteral("killed at %1 received").arg(received());
        }
        QProcess last;
        if (!start(last))
            return false;
        const bool ended = last.waitForFinished(120000);
        log << QStringLiteral("last run ended %1, exit %2").arg(ended).arg(last.exitCode());
        if (!ended) {
            last.kill();
            last.waitForFinished();
        }
        return ended;
    }
};

QList<int> RandomThresholds()
{
    QList<int> t;
    for (int i = 0; i < kKills; ++i)
        t << int(QRandomGenerator::global()->bounded(kNumbers - 10));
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

void CheckAgainstPeer(const QString &folder, const QStringList &received)
{
    QHash<QString, int> times;
    for (const QString &n : received)
        ++times[n];
    int rows = 0;
    const QHash<QString, QString> results = ReportResults(folder, &rows);
    QCOMPARE(rows, kNumbers);
    int maybe = 0;
    for (int i = 0; i < kNumbers; ++i) {
        const QString n = NumberAt(i);
        const int count = times.value(n);
        const QString result = results.value(n);
        QVERIFY2(count <= 1, qPrintable(n + QStringLiteral(" received %1 times").arg(count)));
        if (result == QStringLiteral("成功"))
            QVERIFY2(count == 1, qPrintable(n + QStringLiteral(" reported sent, received %1 times").arg(count)));
        else if (result == QStringLiteral("可能已发送"))
            ++maybe;
        else
            QFAIL(qPrintable(n + QStringLiteral(" reported ") + result));
    }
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

    void restPeer()
    {
        QTemporaryDir dir;
        ScriptedHttpServer server;
        server.setResponder([](const ScriptedHttpServer::Request &) {
            return ScriptedHttpServer::Reply::ok("{\"success\":true}", "application/json");
        });
        const QString folder = dir.path();
        WriteFile(folder + QStringLiteral("/SMS.ini"), "[Options]\r\nTickMs=0\r\nHttpTimeoutMs=5000\r\nRestBaseUrl=" +
                                                           server.url(QStringLiteral("/sms-rest/")).toUtf8() + "\r\n");
        WriteFile(folder + QStringLiteral("/TavrelTemplate.ini"), "[A]\r\nTemplateID=SMS_9\r\n");
        QByteArray sms("\xEF\xBB\xBF"); // read as UTF-8
        for (int i = 0; i < kNumbers; ++i)
            sms += NumberAt(i).toLatin1() + "\r\n";
        sms += "发送内容\r\n{\"template_type\":\"T\",\"SMSTYPE\":\"A\",\"code\":\"1234\"}";
        WriteFile(folder + QStringLiteral("/sms.txt"), sms);

        auto phones = [&server] {
            QStringList out;
            for (const auto &r : server.requests()) {
                const qsizetype at = r.body.indexOf("\"telphone\":\"") + 12;
                out << QString::fromUtf8(r.body.mid(at, r.body.indexOf('"', at) - at));
            }
            return out;
        };
        KillRun run{folder, [&server] { return int(server.requests().size()); }, {}};
        const bool ended = run.run(RandomThresholds());
        qInfo("%s", qPrintable(run.log.join(QStringLiteral("; "))));
        QVERIFY(ended);
        CheckAgainstPeer(folder, phones());
    }

    void modemSimulator()
    {
        QTemporaryDir dir;
        ModemSimulator sim;
        if (!sim.isValid())
            QSKIP(qPrintable(sim.setupError()));
        const QString folder = dir.path();
        // A short command limit: a modem left taking a PDU by the killed
        // program is noticed soon.
        WriteFile(folder + QStringLiteral("/SMS.ini"),
                  "[Options]\r\nTickMs=0\r\nModemCommandTimeoutMs=1000\r\n[SerialPorts]\r\n1=" +
                      sim.devicePath().toLocal8Bit() + "\r\n");
        QByteArray sms("\xEF\xBB\xBF");
        for (int i = 0; i < kNumbers; ++i)
            sms += NumberAt(i).toLatin1() + "\r\n";
        sms += "发送内容\r\n明天上午九点开会";
        WriteFile(folder + QStringLiteral("/sms.txt"), sms);

        KillRun run{folder, [&sim] { return int(sim.numbers().size()); }, {}};
        const bool ended = run.run(RandomThresholds());
        qInfo("%s", qPrintable(run.log.join(QStringLiteral("; "))));
        QVERIFY(ended);
        QStringList received;
        for (const QString &n : sim.numbers())
            received << (n.startsWith(QStringLiteral("86")) ? n.mid(2) : n);
        CheckAgainstPeer(folder, received);
    }
};

QTEST_GUILESS_MAIN(TestKillResume)
#include "tst_killresume.moc"
