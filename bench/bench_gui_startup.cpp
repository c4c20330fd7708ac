// Start-up time of the console against a bare Qt window with the same title
// and a label (bench/startup_bare.cpp): each program runs until its window
// has painted (the console with SMS_QUIT_WHEN_SHOWN), nine times, alternating
// with the other, on one X display (Xvfb started here when DISPLAY is not
// set). Prints both medians and their ratio.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 9;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds from starting program to its end, or -1.
double runOnce(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), qPrintable(p.errorString()));
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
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
    (void)runOnce(bare, {}, env);
    (void)runOnce(console, {}, env);
    std::vector<double> bareMs;
    std::vector<double> consoleMs;
    for (int i = 0; i < kRuns; ++i) {
        const double b = runOnce(bare, {}, env);
        const double c = runOnce(console, {}, env);
        if (b < 0 || c < 0)
            return 1;
        bareMs.push_back(b);
        consoleMs.push_back(c);
    }
    const double b = median(bareMs);
    const double c = median(consoleMs);
    std::printf("start-up until the window has painted, median of %d alternating runs:\n", kRuns);
    std::printf("  bare Qt window (same title and label): %.0f ms\n", b);
    std::printf("  console (SMS):                        %.0f ms\n", c);
    std::printf("  ratio console / bare:                 %.2f\n", c / b);
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(3000);
    }
    return 0;
}
