// One piece to 1,000,000 numbers through the batch engine with an instant
// channel and no pacing, with the journal off and on: the time of the pass,
// the journal's size against the list's, and the time of the report written
// from the journal at the end. The engine's run ends without waiting for the
// report, which is written on a thread of its own: "engine run" is what a
// batch takes, "+ report ready" the time until the report is whole (joined by
// lastReport()). "cpu" is the processor time of the thread that runs the
// batch (the load of other programs does not count in it; time spent waiting
// for the disk does not either), "first hand-over" the time from Send to the
// start of the pass (the journal's header is written before it). Median of 5
// alternating rounds.

#include "batch/batchengine.h"
#include "benchutil.h"
#include "journal/batchrecords.h"
#include "journal/journalwriter.h"
#include "platform/pumpwait.h"
#include "runlog/log4qelunt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

class InstantChannel : public SendChannel
{
public:
    [[nodiscard]] QString caption() const override { return QStringLiteral("短信猫"); }
    [[nodiscard]] SendResult send(const QString &, const QString &) override { return SendResult::sent(); }
};

// Processor time of the calling thread, in ms (-1 where it cannot be read).
double ThreadCpuMs()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0)
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
#endif
    return -1;
}

// When the pass starts: everything before it (the journal's header) is done.
class PassStart : public BatchObserver
{
public:
    explicit PassStart(const QElapsedTimer &timer) : m_timer(timer) {}
    void passStarted(int) override { ms = double(m_timer.nsecsElapsed()) / 1e6; }
    double ms = 0;

private:
    const QElapsedTimer &m_timer;
};

struct Pass
{
    double ms = 0;
    double cpuMs = 0;     // of the batch's thread
    double startedMs = 0; // the first hand-over may follow
    double reportMs = 0;  // until the report is whole
    qint64 journalBytes = 0;
};

// runLog: the batch writes its run log as the console's does (one entry a
// number, into SMSLogs of the program folder), or keeps none.
Pass run(const QStringList &lines, BatchChannel channel, int groupSize, const QString &folder, bool runLog)
{
    InstantChannel instant;
    BatchRoutes routes;
    routes.modem = &instant;
    routes.web2 = &instant;
    QElapsedTimer timer;
    PassStart start(timer);
    BatchEngine engine(routes, &start, runLog ? RunLogSink(&WriteRunLog) : RunLogSink());
    engine.setRecordsFolder(folder);
    const double cpu = ThreadCpuMs();
    timer.start();
    (void)engine.send({lines, QStringLiteral("明天上午九点开会"), channel, groupSize, true});
    Pass p;
    p.ms = double(timer.nsecsElapsed()) / 1e6;
    p.cpuMs = ThreadCpuMs() - cpu;
    p.startedMs = start.ms;
    (void)engine.lastReport();
    p.reportMs = double(timer.nsecsElapsed()) / 1e6;
    if (!folder.isEmpty()) {
        for (const QFileInfo &f : QDir(JournalFolder(folder)).entryInfoList(QDir::Files))
            p.journalBytes += f.size();
        QDir(folder).removeRecursively();
    }
    return p;
}

} // namespace

int main()
{
    SetTickMs(0);
    constexpr int kNumbers = 1000000;
    QStringList lines;
    lines.reserve(kNumbers);
    qint64 listBytes = 0;
    for (int i = 0; i < kNumbers; ++i) {
        lines << QString::number(13900000000LL + i);
        listBytes += lines.last().size() + 1;
    }
    QTemporaryDir dir;
    // The run log goes to SMSLogs of a program folder of its own.
    qputenv("SMS_HOME", QFile::encodeName(dir.path() + QStringLiteral("/home")));
    InitRunLog();
    for (auto [name, channel, group, runLog] :
         {std::tuple{"modem, one by one", BatchChannel::Modem, 1, false},
          std::tuple{"web, groups of 300", BatchChannel::Web2, kWebGroupSize, false},
          std::tuple{"modem, one by one, with the console's run log", BatchChannel::Modem, 1, true},
          std::tuple{"web, groups of 300, with the console's run log", BatchChannel::Web2, kWebGroupSize, true}}) {
        std::vector<double> off, on, ready, offCpu, onCpu, offStart, onStart;
        qint64 journal = 0;
        for (int round = 0; round < 5; ++round) {
            const Pass o = run(lines, channel, group, {}, runLog);
            off.push_back(o.ms);
            offCpu.push_back(o.cpuMs);
            offStart.push_back(o.startedMs);
            const Pass p = run(lines, channel, group, dir.path() + QStringLiteral("/r%1").arg(round), runLog);
            on.push_back(p.ms);
            onCpu.push_back(p.cpuMs);
            onStart.push_back(p.startedMs);
            ready.push_back(p.reportMs);
            journal = p.journalBytes;
        }
        std::printf(
            "%-20s\n    journal off %6.1f ms (cpu %5.1f)  on: engine run %6.1f ms (cpu %5.1f), ratio %.2f (cpu %.2f); "
            "first hand-over at %.1f / %.1f ms; + report ready %6.1f ms (ratio %.2f)  "
            "journal %lld bytes = %.2f x the list (%lld bytes)\n",
            name, Median(off), Median(offCpu), Median(on), Median(onCpu), Median(on) / Median(off),
            Median(onCpu) / Median(offCpu), Median(offStart), Median(onStart), Median(ready),
            Median(ready) / Median(off), static_cast<long long>(journal), double(journal) / double(listBytes),
            static_cast<long long>(listBytes));
    }

    // The journal alone, without the report at the end: the writer's share.
    {
        QElapsedTimer t;
        JournalHeader h;
        h.caption = QStringLiteral("短信猫");
        h.text = QStringLiteral("明天上午九点开会");
        h.lines = lines;
        h.started = QStringLiteral("2026-01-01T00:00:00");
        t.start();
        QString error;
        auto w = JournalWriter::create(dir.path() + QStringLiteral("/solo"), h, &error);
        for (int i = 1; i <= kNumbers && w; ++i) {
            w->handingOver(i, i);
            w->outcome(JournalOutcome::Sent);
        }
        if (w)
            (void)w->finish(true);
        std::printf("journal writer alone, 1,000,000 numbers (header, 2,000,000 records, finish): %.1f ms\n",
                    double(t.nsecsElapsed()) / 1e6);
        if (w) {
            t.restart();
            const JournalContent c = ReadJournal(w->path());
            const double readMs = double(t.nsecsElapsed()) / 1e6;
            t.restart();
            (void)WriteReport(c, dir.path() + QStringLiteral("/solo.csv"));
            std::printf("reading it back: %.1f ms; the report of 1,000,000 rows: %.1f ms (%lld bytes)\n", readMs,
                        double(t.nsecsElapsed()) / 1e6,
                        static_cast<long long>(QFileInfo(dir.path() + QStringLiteral("/solo.csv")).size()));
        }
    }
    return 0;
}
