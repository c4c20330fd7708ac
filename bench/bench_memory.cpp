// Peak memory of sms-send as an operator runs it: a REST batch against a peer
// on 127.0.0.1 that answers at once, tick 0, four requests in flight (the
// default), with the journal and the end-of-pass report (always on in sms-send). The peak is the child's
// ru_maxrss as wait4 reports it, for lists of 10,000, 100,000 and 1,000,000
// numbers (each a fresh process on a fresh program folder). And 100,000
// numbers against a peer that refuses every one ("success": false): a batch
// where every number fails costs what one where every number is sent costs.
//   bench_memory [largest]   (default 1000000; 0 leaves the largest out)

#include "restcli.h"
#include "scriptedhttpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

struct Run
{
    double peakMb = -1;
    double seconds = 0;
    int exitCode = -1;
    qint64 reportRows = 0;
};

// sms-send over n numbers in a program folder of its own.
Run runCli(int n, const QString &baseUrl)
{
    TempProgramFolder dir;
    WriteRestCliFolder(dir, baseUrl, 4);
    {
        QFile list(dir.file(QStringLiteral("numbers.txt")));
        if (!list.open(QIODevice::WriteOnly))
            return {};
        QByteArray block;
        for (int i = 0; i < n; ++i) {
            block += QByteArray::number(13000000000LL + i);
            block += '\n';
            if (block.size() > (1 << 20)) {
                list.write(block);
                block.clear();
            }
        }
        list.write(block);
    }
    const QByteArray program = SMS_SEND_PATH;
    const QByteArray numbers = QFile::encodeName(dir.file(QStringLiteral("numbers.txt")));
    const QByteArray text = QFile::encodeName(dir.file(QStringLiteral("text.txt")));
    std::vector<char *> argv{const_cast<char *>(program.constData()),
                             const_cast<char *>("--numbers"),
                             const_cast<char *>(numbers.constData()),
                             const_cast<char *>("--text"),
                             const_cast<char *>(text.constData()),
                             const_cast<char *>("--quiet"),
                             nullptr};
    // SMS_HOME is the folder's (TempProgramFolder sets it); no display.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    // The report: one row per number and its heading.
    const QStringList reports = QDir(dir.file(QStringLiteral("SMSReports"))).entryList({QStringLiteral("*.csv")});
    if (reports.size() == 1) {
        QFile report(dir.file(QStringLiteral("SMSReports/") + reports.first()));
        if (report.open(QIODevice::ReadOnly))
            while (!report.atEnd())
                run.reportRows += report.readLine().endsWith('\n') ? 1 : 0;
        run.reportRows -= 1;
    }
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? std::max(0, atoi(argv[1])) : 1000000;
    ScriptedHttpServer server;
    server.setRecording(false);
    server.setResponder([](const ScriptedHttpServer::Request &) {
        return ScriptedHttpServer::Reply::ok("{\"success\":true}", "application/json");
    });
    const QString baseUrl = server.url(QStringLiteral("/sms-rest/"));
    std::vector<int> sizes{10000, 100000};
    if (largest > 0)
        sizes.push_back(largest);
    std::printf("sms-send, REST peer on 127.0.0.1 answering at once, tick 0, journal and report on\n");
    int failures = 0;
    std::vector<double> peaks;
    for (int n : sizes) {
        const Run run = runCli(n, baseUrl);
        failures += run.exitCode != 0 || run.reportRows != n;
        peaks.push_back(run.peakMb);
        std::printf("%9d numbers: peak %7.1f MB, %6.1f s, exit %d, report rows %lld\n", n, run.peakMb, run.seconds,
                    run.exitCode, run.reportRows);
        std::fflush(stdout);
    }
    std::printf("%-36s %7.1f MB  (goal <= 10)\n", "100,000 against 10,000 numbers", peaks[1] - peaks[0]);
    // Every number refused: one line each on standard error, exit 1.
    ScriptedHttpServer refusing;
    refusing.setRecording(false);
    refusing.setResponder([](const ScriptedHttpServer::Request &) {
        return ScriptedHttpServer::Reply::ok(QStringLiteral("{\"success\":false,\"msg\":\"余额不足\"}").toUtf8(),
                                             "application/json");
    });
    const Run failing = runCli(100000, refusing.url(QStringLiteral("/sms-rest/")));
    failures += failing.exitCode != 1 || failing.reportRows != 100000;
    std::printf("%9d numbers all failing: peak %7.1f MB, %6.1f s, exit %d, report rows %lld\n", 100000, failing.peakMb,
                failing.seconds, failing.exitCode, failing.reportRows);
    std::printf("%-36s %7.1f MB  (goal: about 0)\n", "all failing against all sent", failing.peakMb - peaks[1]);
    if (largest > 0)
        std::printf("%-36s %7.1f MB  (goal <= 120)\n", QStringLiteral("%1 numbers").arg(largest).toUtf8().constData(),
                    peaks[2]);
    if (failures)
        std::printf("%d runs did not end as they should (exit 0, or 1 all failing) with a report row per number\n",
                    failures);
    return failures ? 1 : 0;
}
