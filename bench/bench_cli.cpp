// sms-send against the REST service peer on 127.0.0.1 that answers at once,
// tick 0: the command's own start-up (process start to the first request at
// the service) and its rate over a batch, against the window's batch in the
// same run (the same channels on a SenderThread in this process, as the
// window drives them, without the widgets), and against a bare loop of the
// same POSTs (a fresh connection each), taking turns. One request in flight.
// And the time a stop takes on a long list: SIGTERM after the first
// requests of a batch of a million numbers, to the exit of the process.
//   bench_cli [numbers] [stop-list]   (defaults 2000 and 1000000)

#include "benchutil.h"
#include "restcli.h"
#include "scriptedhttpserver.h"

#include "batch/senderthread.h"
#include "platform/options.h"
#include "platform/pumpwait.h"
#include "rest/qelsms.h"
#include "rest/restinstall.h"
#include "runlog/log4qelunt.h"

#include "httpbench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

const QString &kMessage = kRestCliMessage;

// Times at the service, on the timer the run started with.
struct Arrivals
{
    QElapsedTimer timer;
    std::atomic<qint64> first{-1};
    std::atomic<qint64> last{-1};
    std::atomic<int> count{0};

    void reset()
    {
        first = -1;
        last = -1;
        count = 0;
        timer.start();
    }
    void arrived()
    {
        const qint64 now = timer.nsecsElapsed();
        qint64 expected = -1;
        first.compare_exchange_strong(expected, now);
        last = now;
        ++count;
    }
};

struct CliFigures
{
    double startupMs = 0; // process start to the first request
    double rate = 0;      // requests per second from the first to the last
    double totalS = 0;    // process start to exit
    int exitCode = -1;
};

// Starts sms-send on the program folder dir without a display, its output
// thrown away; the arrivals count from here.
void startCli(QProcess &p, const TempProgramFolder &dir, Arrivals &arrivals, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("SMS_HOME"), dir.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    arrivals.reset();
    p.start(QStringLiteral(SMS_SEND_PATH), arguments);
}

QStringList sendArguments(const TempProgramFolder &dir, const QString &numbersFile)
{
    return {QStringLiteral("--numbers"), numbersFile, QStringLiteral("--text"), dir.file(QStringLiteral("text.txt")),
            QStringLiteral("--quiet")};
}

CliFigures runCli(const TempProgramFolder &dir, Arrivals &arrivals, const QString &numbersFile)
{
    QProcess p;
    startCli(p, dir, arrivals, sendArguments(dir, numbersFile));
    p.waitForFinished(600000);
    CliFigures f;
    f.totalS = double(arrivals.timer.nsecsElapsed()) / 1e9;
    f.exitCode = p.exitCode();
    f.startupMs = double(arrivals.first) / 1e6;
    const double span = double(arrivals.last - arrivals.first) / 1e9;
    f.rate = arrivals.count > 1 && span > 0 ? (arrivals.count - 1) / span : 0;
    return f;
}

// Milliseconds from SIGTERM to the exit, a batch of the list in numbersFile
// stopped after its first 20 requests; 130 expected.
double stopMs(const TempProgramFolder &dir, Arrivals &arrivals, const QString &numbersFile, int *exitCode)
{
    QProcess p;
    startCli(p, dir, arrivals, sendArguments(dir, numbersFile));
    while (arrivals.count < 20 && p.state() != QProcess::NotRunning)
        p.waitForFinished(10);
    QElapsedTimer clock;
    clock.start();
    p.terminate();
    p.waitForFinished(600000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    *exitCode = p.exitCode();
    // The batch is left unfinished: ended, so that the next run starts anew.
    QProcess discard;
    startCli(discard, dir, arrivals, {QStringLiteral("--discard")});
    discard.waitForFinished(600000);
    return ms;
}

// The window's batch: a SenderThread with the run log and the REST channel
// installed as src/app/main.cpp does, one snapshot, waiting for the batch to
// complete.
double runWindowBatch(const Options &options, const QStringList &numbers, Arrivals &arrivals)
{
    SenderThread sender([](const QString &text, bool isError) {
        if (isError)
            WriteErrorLog(text);
        else
            WriteLog(text);
    });
    (void)InstallRestChannel(sender, options);
    QEventLoop loop;
    QObject::connect(&sender, &SenderThread::batchComplete, &loop, &QEventLoop::quit);
    BatchSnapshot snapshot;
    snapshot.lines = numbers;
    snapshot.text = kMessage;
    snapshot.autoMode = true;
    arrivals.reset();
    (void)sender.start(snapshot);
    loop.exec();
    const double span = double(arrivals.last - arrivals.first) / 1e9;
    sender.shutdown();
    return arrivals.count > 1 && span > 0 ? (arrivals.count - 1) / span : 0;
}

} // namespace

// The bare loop in a process of its own, as sms-send runs: the rate it
// reached on standard output. Reads the body from standard input.
double bareLoopProcess(const QUrl &url, const QByteArray &body, int n)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare"), url.toString(), QString::number(n)});
    p.write(body);
    p.closeWriteChannel();
    p.waitForFinished(600000);
    return p.readAllStandardOutput().trimmed().toDouble();
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 3 && QByteArrayView(argv[1]) == "--bare") {
        QFile in;
        (void)in.open(stdin, QIODevice::ReadOnly);
        const QByteArray body = in.readAll();
        const int count = atoi(argv[3]);
        const double seconds = BarePostLoop(QUrl(QString::fromLocal8Bit(argv[2])),
                                            {{"Content-Type", "application/json"}}, body, count, true);
        std::printf("%f\n", count / seconds);
        return 0;
    }
    const int n = argc > 1 ? std::max(2, atoi(argv[1])) : 2000;
    const int stopListSize = argc > 2 ? std::max(100, atoi(argv[2])) : 1000000;
    TempProgramFolder dir;
    Arrivals arrivals;
    ScriptedHttpServer server;
    server.setResponder([&arrivals](const ScriptedHttpServer::Request &) {
        arrivals.arrived();
        return ScriptedHttpServer::Reply::ok("{\"success\":true}", "application/json");
    });
    WriteRestCliFolder(dir, server.url(QStringLiteral("/sms-rest/")), 1);
    QStringList numbers;
    for (int i = 0; i < n; ++i)
        numbers << QString::number(13800000000LL + i);
    dir.write(QStringLiteral("one.txt"), numbers.first().toUtf8());
    dir.write(QStringLiteral("many.txt"), numbers.join(u'\n').toUtf8());
    const Options options;
    ApplyProcessOptions(options);
    InitRunLog();

    // Warm up the caches (the executable, the libraries) once.
    (void)runCli(dir, arrivals, dir.file(QStringLiteral("one.txt")));

    constexpr int kRounds = 5;
    std::vector<double> startups, totals, cliRates, windowRates, bareRates, bareProcessRates;
    const QByteArray body = CompactJsonObject(
        SendBodyMembers(*ParseRestMessage(kMessage, nullptr), numbers.first(),
                        RestAccount{QStringLiteral("shop"), QStringLiteral("password")}, QStringLiteral("SMS_1")));
    const QUrl url(server.url(QStringLiteral("/sms-rest/sms/")));
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        const CliFigures one = runCli(dir, arrivals, dir.file(QStringLiteral("one.txt")));
        startups.push_back(one.startupMs);
        totals.push_back(one.totalS * 1000);
        const CliFigures many = runCli(dir, arrivals, dir.file(QStringLiteral("many.txt")));
        cliRates.push_back(many.rate);
        failures += (one.exitCode != 0) + (many.exitCode != 0) + (arrivals.count != n);
        windowRates.push_back(runWindowBatch(options, numbers, arrivals));
        failures += arrivals.count != n;
        bareRates.push_back(n / BarePostLoop(url, {{"Content-Type", "application/json"}}, body, n, true));
        bareProcessRates.push_back(bareLoopProcess(url, body, n));
    }
    const double cliRate = Median(cliRates);
    const double windowRate = Median(windowRates);
    std::printf("sms-send against the REST peer on 127.0.0.1, tick 0, median of %d rounds\n", kRounds);
    std::printf("%-56s %9.1f ms\n", "start-up: process start to the first request", Median(startups));
    std::printf("%-56s %9.1f ms\n", "a batch of one number: process start to exit", Median(totals));
    std::printf("%-56s %9.0f requests/s\n", QStringLiteral("sms-send, %1 numbers").arg(n).toUtf8().constData(),
                cliRate);
    std::printf("%-56s %9.0f requests/s\n",
                QStringLiteral("the window's batch (SenderThread), %1 numbers").arg(n).toUtf8().constData(),
                windowRate);
    std::printf("%-56s %9.2f x\n", "sms-send / the window's batch", cliRate / windowRate);
    std::printf("%-56s %9.0f requests/s\n", "bare loop of the same POSTs, Connection: close", Median(bareRates));
    std::printf("%-56s %9.2f x\n", "sms-send / the bare loop", cliRate / Median(bareRates));
    std::printf("%-56s %9.0f requests/s\n", "the same bare loop in a process of its own", Median(bareProcessRates));
    std::printf("%-56s %9.2f x   (goal >= 0.90)\n", "sms-send / the bare loop in a process of its own",
                cliRate / Median(bareProcessRates));

    QStringList stopList;
    stopList.reserve(stopListSize);
    for (int i = 0; i < stopListSize; ++i)
        stopList << QString::number(13000000000LL + i);
    dir.write(QStringLiteral("stop.txt"), stopList.join(u'\n').toUtf8());
    std::vector<double> stops;
    for (int round = 0; round < 3; ++round) {
        int exitCode = 0;
        stops.push_back(stopMs(dir, arrivals, dir.file(QStringLiteral("stop.txt")), &exitCode));
        failures += exitCode != 130;
    }
    std::printf("%-56s %9.1f ms\n",
                QStringLiteral("SIGTERM to exit, a batch of %1 numbers").arg(stopListSize).toUtf8().constData(),
                Median(stops));
    if (failures)
        std::printf("%d runs did not send every number or did not stop with 130\n", failures);
    return failures ? 1 : 0;
}
