// One piece to 1,000,000 numbers through the batch engine with an instant
// channel and no pacing: web groups of 300 and the modem one number at a
// time. Prints the time of each pass, with and without the run-log entries,
// the number of progress reports the window would get, and the peak memory.

#include "batch/batchengine.h"
#include "platform/pumpwait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

// Accepts every group at once and only counts; both routes point at the same instance, so its
// counters cover whichever channel a pass uses.
class InstantChannel : public SendChannel
{
public:
    long long calls = 0;
    long long numbers = 0;
    [[nodiscard]] QString caption() const override { return QStringLiteral("上网通道2"); }
    // Numbers in a group are its semicolons plus one: "a;b;c" gives 3, and an empty group still
    // counts as 1.
    [[nodiscard]] SendResult send(const QString &group, const QString &) override
    {
        ++calls;
        numbers += group.count(u';') + 1;
        return SendResult::sent();
    }
};

// Keeps only the count of progress calls, the last line number reported and the summary text, for
// the printout.
class CountingObserver : public BatchObserver
{
public:
    long long progressReports = 0;
    int lastLine = 0;
    QString summary;
    void progress(int lineNumber, int) override
    {
        ++progressReports;
        lastLine = lineNumber;
    }
    void summaryShown(const QString &text) override { summary = text; }
};

// Reads the peak resident size in kB from the VmHWM line of /proc/self/status, or -1 when the file
// can't be opened or has no such line; mid(6) skips the six characters "VmHWM:", so "   123456 kB"
// yields 123456.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Each pass gets a fresh channel, observer and counters, so no totals carry over from the pass
// before.
void run(const char *name, const QStringList &lines, BatchChannel channel, int groupSize, bool audit)
{
    InstantChannel instant;
    CountingObserver observer;
    long long entries = 0;
    long long entryChars = 0;
    BatchRoutes routes;
    routes.modem = &instant;
    routes.web2 = &instant;
    RunLogSink sink;
    // With audit off the sink stays default-constructed, so entries and entryChars stay 0 in the
    // printout.
    if (audit) {
        sink = [&](const QString &text, bool) {
            ++entries;
            entryChars += text.size();
        };
    }
    BatchEngine engine(routes, &observer, sink);
    QElapsedTimer timer;
    // Only the engine's send is timed; the engine is built before the timer starts.
    timer.start();
    const bool accepted = engine.send({lines, QStringLiteral("明天上午九点开会"), channel, groupSize, false});
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%-34s %s  %8.1f ms  calls %7lld  numbers %7lld  progress reports %4lld (last %d)  run-log entries "
                "%7lld (%lld chars)  summary \"%s\"\n",
                name, audit ? "audit on " : "audit off", ms, instant.calls, instant.numbers, observer.progressReports,
                observer.lastLine, entries, entryChars, accepted ? qPrintable(observer.summary) : "refused");
}

} // namespace

int main()
{
    // Set before any pass and before the list is built, so every timing runs with a tick of 0.
    SetTickMs(0);
    constexpr int kNumbers = 1000000;

    QElapsedTimer timer;
    timer.start();
    QStringList lines;
    lines.reserve(kNumbers);
    // Numbers 13900000000 through 13900999999, all distinct and 11 digits long.
    for (int i = 0; i < kNumbers; ++i)
        lines << QString::number(13900000000LL + i);
    std::printf("building the list of %d numbers: %.1f ms, peak %ld kB\n", kNumbers, double(timer.nsecsElapsed()) / 1e6,
                peakKb());

    // Each setup runs with audit on, then off, so the two lines differ only by the run-log
    // entries.
    run("web, groups of 300", lines, BatchChannel::Web2, kWebGroupSize, true);
    run("web, groups of 300", lines, BatchChannel::Web2, kWebGroupSize, false);
    run("modem, one by one", lines, BatchChannel::Modem, 1, true);
    run("modem, one by one", lines, BatchChannel::Modem, 1, false);
    run("web, one by one (逐个发送)", lines, BatchChannel::Web2, 1, true);

    // VmHWM is a high-water mark, so this covers the list and all five passes together.
    std::printf("peak memory (VmHWM): %ld kB\n", peakKb());
    return 0;
}
