// The history of batches ("发送记录") over 30 days of reports of 100,000
// numbers each: reading it from the summaries beside the reports (what the
// window does), reading it when no report has its summary yet (reports of an
// earlier version: each report read once and its summary written), and the
// cost of counting the summary while a report is written. Median of 5 runs
// where a figure is repeated.

#include "benchutil.h"
#include "historybench.h"

#include "journal/batchhistory.h"
#include "journal/batchrecords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using HistoryBench::Batch;
using HistoryBench::kDays;
using HistoryBench::kNumbers;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<double> writes;
    const QStringList reports = HistoryBench::WriteReports(dir.path(), now, &writes);
    if (reports.isEmpty())
        return 1;
    std::printf("%d reports of %d numbers (%.1f MB each)\n", kDays, kNumbers, QFileInfo(reports.first()).size() / 1e6);
    Report("WriteReport of 100,000 rows, summary included (median)", Median(writes), "-");

    // The counting alone, as WriteReport does it row by row.
    {
        const JournalContent c = Batch(now);
        std::vector<double> runs;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer t;
            t.start();
            BatchSummaryCounter counter(c.header, {});
            ReportRow row;
            row.channel = c.header.caption;
            for (int i = 0; i < kNumbers; ++i) {
                row.line = i + 1;
                row.number = c.header.lines.at(i);
                row.state = c.overall[size_t(i)];
                counter.add(row);
            }
            runs.push_back(t.nsecsElapsed() / 1e9);
        }
        Report("summary counting of 100,000 rows alone (median)", Median(runs), "-");
    }

    // The window's read: the summaries only.
    std::vector<double> reads;
    qsizetype batches = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        batches = ReadBatchHistory(dir.path(), kDays + 1).size();
        reads.push_back(t.nsecsElapsed() / 1e9);
    }
    std::printf("batches read: %lld\n", qlonglong(batches));
    Report("history of 30 days x 100,000 numbers, summaries (median)", Median(reads), "< 1 s");

    // Reports of an earlier version, without summaries: each read once.
    for (const QString &path : std::as_const(reports))
        QFile::remove(SummaryPathFor(path));
    QElapsedTimer t;
    t.start();
    batches = ReadBatchHistory(dir.path(), kDays + 1).size();
    Report("same without summaries (reports read once, summaries written)", t.nsecsElapsed() / 1e9, "once");
    t.restart();
    batches = ReadBatchHistory(dir.path(), kDays + 1).size();
    Report("the next read (summaries again)", t.nsecsElapsed() / 1e9, "< 1 s");
    std::printf("batches read: %lld\n", qlonglong(batches));
    return batches == kDays ? 0 : 1;
}
