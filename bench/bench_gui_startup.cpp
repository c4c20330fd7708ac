// Start-up time of the console against a bare Qt window with the same title
// and a label (bench/startup_bare.cpp): each program runs until its window
// has painted (the console with SMS_QUIT_WHEN_SHOWN), nine times, alternating
// with the other, on one X display (Xvfb started here when DISPLAY is not
// set). Prints both medians and their ratio, and the programs' CPU time.
// Where valgrind is installed it also counts the instructions each program
// runs until its window has painted (callgrind, one run each): a figure that
// other load on the machine does not move.

#include "benchutil.h"
#include "spawnrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 9;

struct Run
{
    double wallMs = -1; // from the start to the end of the program
    double cpuMs = -1;  // user + system time of the program (less moved by other load)
};

// Runs program to its end.
Run runOnce(const QString &program, const QProcessEnvironment &env)
{
    const SpawnedRun spawned = RunSpawned(program, {}, env, false);
    if (spawned.exitCode != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return {};
    }
    return {spawned.wallS * 1e3, spawned.cpuS * 1e3};
}

// Instructions the program runs until its window has painted, counted by
// callgrind; -1 when valgrind is missing or the run failed.
double instructions(const QString &program, const QProcessEnvironment &env)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        return -1;
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(valgrind,
              {QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=/dev/null"), program});
    if (!run.waitForFinished(120000) || run.exitCode() != 0)
        return -1;
    // "==pid== Collected : N", once per process (a child forked by Qt's
    // platform plugin reports its own, smaller count): the largest is the program.
    double most = -1;
    for (const QByteArray &line : run.readAllStandardError().split('\n')) {
        const qsizetype at = line.indexOf("Collected :");
        if (at >= 0)
            most = std::max(most, line.mid(at + 11).trimmed().toDouble());
    }
    return most;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess xvfb;
    if (env.value(QStringLiteral("DISPLAY")).isEmpty()) {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (server.isEmpty()) {
            std::printf("bench_gui_startup: needs an X display or Xvfb (package xvfb); skipped\n");
            return 0;
        }
        const int display = 150 + int(QCoreApplication::applicationPid() % 100);
        xvfb.start(server, {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
        for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
            QThread::msleep(50);
        if (!QFile::exists(socket)) {
            std::printf("bench_gui_startup: Xvfb did not start; skipped\n");
            return 0;
        }
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    }
    QTemporaryDir home;
    env.insert(QStringLiteral("SMS_HOME"), home.path());
    env.insert(QStringLiteral("SMS_QUIT_WHEN_SHOWN"), QStringLiteral("1"));

    const QString console = QStringLiteral(SMS_CONSOLE_BINARY);
    const QString bare = QStringLiteral(SMS_BARE_BINARY);
    // Warm the page cache and the font cache first.
    (void)runOnce(bare, env);
    (void)runOnce(console, env);
    std::vector<double> bareMs, consoleMs, bareCpu, consoleCpu;
    for (int i = 0; i < kRuns; ++i) {
        const Run b = runOnce(bare, env);
        const Run c = runOnce(console, env);
        if (b.wallMs < 0 || c.wallMs < 0)
            return 1;
        bareMs.push_back(b.wallMs);
        consoleMs.push_back(c.wallMs);
        bareCpu.push_back(b.cpuMs);
        consoleCpu.push_back(c.cpuMs);
    }
    const double b = Median(bareMs);
    const double c = Median(consoleMs);
    std::printf("start-up until the window has painted, median of %d alternating runs:\n", kRuns);
    std::printf("  bare Qt window (same title and label): %.0f ms (CPU %.0f ms)\n", b, Median(bareCpu));
    std::printf("  console (SMS):                        %.0f ms (CPU %.0f ms)\n", c, Median(consoleCpu));
    std::printf("  ratio console / bare:                 %.2f (CPU time %.2f)\n", c / b,
                Median(consoleCpu) / Median(bareCpu));
    const double bareIr = instructions(bare, env);
    const double consoleIr = instructions(console, env);
    if (bareIr > 0 && consoleIr > 0)
        std::printf("  instructions (callgrind):              bare %.1f M, console %.1f M, ratio %.2f\n", bareIr / 1e6,
                    consoleIr / 1e6, consoleIr / bareIr);
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(3000);
    }
    return 0;
}
