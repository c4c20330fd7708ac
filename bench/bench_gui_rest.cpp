// The window's cost of a REST batch against sms-send's: the same list sent to
// the REST service peer on 127.0.0.1 that answers at once, tick 0, once by the
// console (SMS started with "auto" and "sms.txt", its window live on the
// offscreen platform, or on DISPLAY when SMS_BENCH_DISPLAY is set) and once by
// sms-send, taking turns. Prints each program's processor time (user + system)
// and peak resident memory, and the ratios window / sms-send.
//   bench_gui_rest [numbers] [rounds]   (defaults 100000 and 1)
// To see where the window spends its time, SMS_BENCH_PROFILER names a command
// the window's run is started under, its words separated by spaces (e.g.
// "perf record -g -o /tmp/window.data --"); its figures then include it.
// SMS_BENCH_OPTIONS adds lines to both programs' [Options] (e.g.
// "LogViewLines=100000" with a CR LF after it).

#include "benchutil.h"
#include "scriptedhttpserver.h"
#include "spawnrun.h"
#include "tempfolder.h"

#include "platform/codec.h"
#include "rest/restaccountfile.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

const QString kMessage =
    QStringLiteral("{\"template_type\":\"通知\",\"SMSTYPE\":\"充值\",\"cardid\":\"[卡号]\",\"date\":\"[日期]\"}");

using Run = SpawnedRun;

// Runs program with arguments in env to its end, its output (sms-send's
// summary, Qt's notes) thrown away.
Run runMeasured(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    return RunSpawned(program, arguments, env, true);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(2, atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 1;
    TempProgramFolder dir;
    std::atomic<int> arrivals{0};
    ScriptedHttpServer server;
    // A spawned program's peak memory counts this process's peak too (the
    // spawn shares its memory until the exec): it is kept far below theirs.
    server.setRecording(false);
    server.setResponder([&arrivals](const ScriptedHttpServer::Request &) {
        ++arrivals;
        return ScriptedHttpServer::Reply::ok("{\"success\":true}", "application/json");
    });
    dir.write(
        QStringLiteral("SMS.ini"),
        (QStringLiteral("[Options]\r\nTickMs=0\r\nRestBaseUrl=%1\r\n").arg(server.url(QStringLiteral("/sms-rest/"))) +
         qEnvironmentVariable("SMS_BENCH_OPTIONS"))
            .toUtf8());
    (void)RestAccountFile(QStringLiteral("mirtz")).save(QStringLiteral("shop"), QStringLiteral("password"));
    dir.write(QStringLiteral("TavrelTemplate.ini"),
              Codec::legacy().fromUnicode(QStringLiteral("[充值]\r\nTemplateID=SMS_1\r\n")));
    dir.write(QStringLiteral("text.txt"), kMessage.toUtf8());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SMS_HOME"), dir.path());
    QProcessEnvironment windowEnv = env;
    if (qEnvironmentVariableIsEmpty("SMS_BENCH_DISPLAY") || env.value(QStringLiteral("DISPLAY")).isEmpty())
        windowEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QStringList windowCommand = qEnvironmentVariable("SMS_BENCH_PROFILER").split(u' ', Qt::SkipEmptyParts);
    windowCommand << QStringLiteral(SMS_CONSOLE_BINARY) << QStringLiteral("auto");

    int failures = 0;
    // The same list of count numbers through the window, then through sms-send.
    const auto runBoth = [&](int count) -> std::pair<Run, Run> {
        QByteArray numbers;
        numbers.reserve(qsizetype(count) * 13);
        for (int i = 0; i < count; ++i)
            numbers += QByteArray::number(13800000000LL + i) + "\r\n";
        dir.write(QStringLiteral("numbers.txt"), numbers);
        // The window's list and text: "sms.txt", read at start, sent with "auto".
        dir.write(QStringLiteral("sms.txt"),
                  "\xEF\xBB\xBF" + numbers + QStringLiteral("发送内容\r\n").toUtf8() + kMessage.toUtf8() + "\r\n");
        numbers = QByteArray();
        arrivals = 0;
        const Run window = runMeasured(windowCommand.first(), windowCommand.mid(1), windowEnv);
        if (window.exitCode != 0 || arrivals != count) {
            std::printf("the window's run: exit %d, %d of %d numbers at the service\n", window.exitCode, int(arrivals),
                        count);
            ++failures;
        }
        // "sms.txt" is the window's alone: sms-send reads its own files.
        (void)QFile::remove(dir.file(QStringLiteral("sms.txt")));
        arrivals = 0;
        const Run cli =
            runMeasured(QStringLiteral(SMS_SEND_PATH),
                        {QStringLiteral("--numbers"), dir.file(QStringLiteral("numbers.txt")), QStringLiteral("--text"),
                         dir.file(QStringLiteral("text.txt")), QStringLiteral("--quiet")},
                        env);
        if (cli.exitCode != 0 || arrivals != count) {
            std::printf("sms-send's run: exit %d, %d of %d numbers at the service\n", cli.exitCode, int(arrivals),
                        count);
            ++failures;
        }
        return {window, cli};
    };

    // What each program needs without a list: the batch's own memory is the rest.
    const auto [windowIdle, cliIdle] = runBoth(2);
    std::vector<double> windowCpu, windowPeak, windowWall, cliCpu, cliPeak, cliWall;
    for (int round = 0; round < rounds; ++round) {
        const auto [window, cli] = runBoth(n);
        windowCpu.push_back(window.cpuS);
        windowPeak.push_back(window.peakMb);
        windowWall.push_back(window.wallS);
        cliCpu.push_back(cli.cpuS);
        cliPeak.push_back(cli.peakMb);
        cliWall.push_back(cli.wallS);
    }
    const double windowBatchMb = Median(windowPeak) - windowIdle.peakMb;
    const double cliBatchMb = Median(cliPeak) - cliIdle.peakMb;
    std::printf("a REST batch of %d numbers against the peer on 127.0.0.1, tick 0, median of %d rounds\n", n, rounds);
    std::printf("%-30s %8s %9s %22s %8s\n", "", "CPU s", "peak MB", "peak - 2-number run MB", "wall s");
    std::printf("%-30s %8.2f %9.1f %22.1f %8.2f\n", "the window (SMS auto, live)", Median(windowCpu),
                Median(windowPeak), windowBatchMb, Median(windowWall));
    std::printf("%-30s %8.2f %9.1f %22.1f %8.2f\n", "sms-send", Median(cliCpu), Median(cliPeak), cliBatchMb,
                Median(cliWall));
    std::printf("%-30s %8.2f %9.2f %22.2f   (goal CPU <= 1.30, peak <= 1.50)\n", "window / sms-send",
                Median(windowCpu) / Median(cliCpu), Median(windowPeak) / Median(cliPeak), windowBatchMb / cliBatchMb);
    return failures ? 1 : 0;
}
