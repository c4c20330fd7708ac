// A personalised batch of 1,000,000 rows with three placeholders through the
// batch engine and an instant channel, against the same batch with one text
// to every number: the cost of every number's own text (checking the sheet,
// filling each text, the values in the journal's header). Web channel 2 in
// groups of 300 for the one text, so the one-text batch makes 3,334 calls
// and the personalised one (every text differs) 1,000,000; and the modem,
// one call a number either way. The bare engine with the journal on (records
// in a temporary program folder) and off, then the batch as the console runs
// it: journal on and the console's run log (one entry a number into SMSLogs).
// "cpu" is the processor time of the thread that runs the batch. Median of 5
// alternating rounds; the target is a ratio of at most 1.5 on the modem.
//
// "bench_personal profile <modem|web2> <on|off> [one]" runs one batch
// alone (BENCH_ROUNDS times, 3 by default; BENCH_ROWS rows), for a profiler.

#include "batch/batchengine.h"
#include "batch/sheetfields.h"
#include "benchutil.h"
#include "platform/pumpwait.h"
#include "runlog/log4qelunt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>

namespace {

class InstantChannel : public SendChannel
{
public:
    [[nodiscard]] QString caption() const override { return QStringLiteral("短信猫"); }
    [[nodiscard]] SendResult send(const QString &, const QString &) override { return SendResult::sent(); }
};

// Processor time of the calling thread, in ms.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

QByteArray LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

struct Pass
{
    double ms = 0;
    double cpuMs = 0;
};

Pass run(const QStringList &lines, const QString &text, const std::shared_ptr<const SheetFields> &fields,
         BatchChannel channel, const QString &folder, bool runLog)
{
    InstantChannel instant;
    BatchRoutes routes;
    routes.modem = &instant;
    routes.web2 = &instant;
    BatchEngine engine(routes, nullptr, runLog ? RunLogSink(&WriteRunLog) : RunLogSink());
    engine.setRecordsFolder(folder);
    QElapsedTimer timer;
    const double cpu = ThreadCpuMs();
    timer.start();
    BatchSnapshot s{lines, text, channel, kWebGroupSize, true};
    s.fields = fields;
    (void)engine.send(s);
    const Pass p{double(timer.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpu};
    if (engine.sendSuccNum() != lines.size())
        std::printf("!! only %d of %lld sent\n", engine.sendSuccNum(), static_cast<long long>(lines.size()));
    (void)engine.lastReport();
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    SetTickMs(0);
    const int rows = qEnvironmentVariableIsSet("BENCH_ROWS") ? qEnvironmentVariableIntValue("BENCH_ROWS") : 1000000;
    QStringList lines;
    lines.reserve(rows);
    auto fields = std::make_shared<SheetFields>();
    fields->names = {QStringLiteral("手机"), QStringLiteral("户名"), QStringLiteral("金额"), QStringLiteral("月份")};
    fields->rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const QString number = QString::number(13900000000LL + i);
        lines << number;
        fields->rows.push_back(
            {number,
             i + 2,
             {number, QStringLiteral("客户%1").arg(i), QString::number(10 + i % 500), QString::number(1 + i % 12)}});
    }
    const QString one = QStringLiteral("尊敬的客户您好,您本月的水费已出账,请按时缴纳");
    const QString personal = QStringLiteral("{户名}您好,您{月份}月的水费{金额}元已出账,请按时缴纳");
    QTemporaryDir dir;
    // The run log goes to SMSLogs of a program folder of its own.
    qputenv("SMS_HOME", QFile::encodeName(dir.path() + QStringLiteral("/home")));
    InitRunLog();

    if (argc >= 4 && std::string_view(argv[1]) == "profile") {
        const bool plain = argc > 4 && std::string_view(argv[4]) == "one";
        const BatchChannel channel = std::string_view(argv[2]) == "modem" ? BatchChannel::Modem : BatchChannel::Web2;
        const bool journal = std::string_view(argv[3]) == "on";
        const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS") ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 3;
        for (int round = 0; round < rounds; ++round) {
            const Pass p = run(lines, plain ? one : personal, plain ? nullptr : fields, channel,
                               journal ? dir.path() + QStringLiteral("/p%1").arg(round) : QString(), false);
            std::printf("%.1f ms (cpu %.1f)\n", p.ms, p.cpuMs);
        }
        return 0;
    }

    std::printf("load average at the start: %s\n", LoadAverage().constData());
    for (auto [name, channel, journal, runLog] :
         {std::tuple{"modem", BatchChannel::Modem, false, false}, std::tuple{"modem", BatchChannel::Modem, true, false},
          std::tuple{"web 2", BatchChannel::Web2, false, false}, std::tuple{"web 2", BatchChannel::Web2, true, false},
          std::tuple{"modem", BatchChannel::Modem, true, true}, std::tuple{"web 2", BatchChannel::Web2, true, true}}) {
        std::vector<double> plain, own, plainCpu, ownCpu;
        for (int round = 0; round < 5; ++round) {
            const QString folder = journal ? dir.path() + QStringLiteral("/r%1").arg(round) : QString();
            const Pass a = run(lines, one, nullptr, channel, folder, runLog);
            const Pass b = run(lines, personal, fields, channel, folder, runLog);
            plain.push_back(a.ms);
            plainCpu.push_back(a.cpuMs);
            own.push_back(b.ms);
            ownCpu.push_back(b.cpuMs);
        }
        std::printf("%-6s journal %-3s%-16s one text %7.1f ms (cpu %7.1f)   personalised (3 placeholders) %7.1f ms "
                    "(cpu %7.1f)   ratio %.2f (cpu %.2f)\n",
                    name, journal ? "on" : "off", runLog ? " + run log" : "", Median(plain), Median(plainCpu),
                    Median(own), Median(ownCpu), Median(own) / Median(plain), Median(ownCpu) / Median(plainCpu));
    }
    std::printf("load average at the end: %s\n", LoadAverage().constData());
    return 0;
}
