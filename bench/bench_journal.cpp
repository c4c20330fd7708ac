// One piece to 1,000,000 numbers through the batch engine with an instant
// channel and no pacing, with the journal off and on: the time of the pass,
// the journal's size against the list's, and the time of the report written
// from the journal at the end. The engine's run ends without waiting for the
// report, which is written on a thread of its own: "engine run" is what a
// batch takes, "+ report ready" the time until the report is whole (joined by
// lastReport()). Median of 3 alternating rounds.

#include "batch/batchengine.h"
#include "journal/batchrecords.h"
#include "journal/journalwriter.h"
#include "platform/pumpwait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

class InstantChannel : public SendChannel
{
public:
    [[nodiscard]] QString caption() const override { return QStringLiteral("短信猫"); }
    [[nodiscard]] SendResult send(const QString &, const QString &) override { return SendResult::sent(); }
};

// A pass that keeps no report: the journal alone.
struct Pass
{
    double ms = 0;
    double reportMs = 0; // until the report is whole
    qint64 journalBytes = 0;
};

Pass run(const QStringList &lines, BatchChannel channel, int groupSize, const QString &folder)
{
    InstantChannel instant;
    BatchRoutes routes;
    routes.modem = &instant;
    routes.web2 = &instant;
    BatchEngine engine(routes);
    engine.setRecordsFolder(folder);
    QElapsedTimer timer;
    timer.start();
    (void)engine.send({lines, QStringLiteral("明天上午九点开会"), channel, groupSize, true});
    Pass p;
    p.ms = double(timer.nsecsElapsed()) / 1e6;
    (void)engine.lastReport();
    p.reportMs = double(timer.nsecsElapsed()) / 1e6;
    if (!folder.isEmpty()) {
        for (const QFileInfo &f : QDir(JournalFolder(folder)).entryInfoList(QDir::Files))
            p.journalBytes += f.size();
        QDir(folder).removeRecursively();
    }
    return p;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    for (auto [name, channel, group] : {std::tuple{"modem, one by one", BatchChannel::Modem, 1},
                                        std::tuple{"web, groups of 300", BatchChannel::Web2, kWebGroupSize}}) {
        std::vector<double> off, on, ready;
        qint64 journal = 0;
        for (int round = 0; round < 3; ++round) {
            off.push_back(run(lines, channel, group, {}).ms);
            const Pass p = run(lines, channel, group, dir.path() + QStringLiteral("/r%1").arg(round));
            on.push_back(p.ms);
            ready.push_back(p.reportMs);
            journal = p.journalBytes;
        }
        std::printf("%-20s journal off %8.1f ms  on: engine run %8.1f ms (ratio %.2f), + report ready %8.1f ms "
                    "(ratio %.2f)  journal %lld bytes = %.2f x the list (%lld bytes)\n",
                    name, median(off), median(on), median(on) / median(off), median(ready), median(ready) / median(off),
                    static_cast<long long>(journal), double(journal) / double(listBytes),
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
