// The history of batches ("发送记录") over 30 days of reports of 100,000
// numbers each: reading it from the summaries beside the reports (what the
// window does), reading it when no report has its summary yet (reports of an
// earlier version: each report read once and its summary written), and the
// cost of counting the summary while a report is written. Median of 5 runs
// where a figure is repeated.

#include "benchutil.h"

#include "journal/batchhistory.h"
#include "journal/batchrecords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

constexpr int kDays = 30;
constexpr int kNumbers = 100000;

// A batch of kNumbers at 500 numbers a minute: mostly sent, some failed,
// may-be-sent, unsent and opted out.
JournalContent Batch(const QDateTime &start)
{
    JournalContent c;
    c.ok = c.headerComplete = true;
    c.header.channel = JournalChannel::Rest;
    c.header.caption = QStringLiteral("岚朵短信");
    c.header.started = start.toString(Qt::ISODate);
    c.header.text = QStringLiteral("尊敬的会员:本周六全场八折,凭短信到店领取小礼品。回T退订");
    c.header.lines.reserve(kNumbers);
    c.overall.reserve(kNumbers);
    const qint64 t0 = start.toSecsSinceEpoch();
    for (int i = 0; i < kNumbers; ++i) {
        c.header.lines << QString::number(13800000000LL + i);
        LineState s;
        s.piece = 1;
        s.time = t0 + qint64(i) * 60 / 500;
        if (i % 50 == 7) {
            s.result = LineResult::Failed;
            s.reason = QStringLiteral("号码错误");
        } else if (i % 400 == 9) {
            s.result = LineResult::MaybeSent;
            s.reason = QStringLiteral("应答超时");
        } else if (i % 300 == 11) {
            s.result = LineResult::NotSent;
            s.reason = QString::fromUtf16(kOptedOutReason);
        } else {
            s.result = LineResult::Sent;
        }
        c.overall.push_back(s);
    }
    return c;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    QStringList reports;
    std::vector<double> writes;
    for (int day = 0; day < kDays; ++day) {
        const QDateTime start(now.date().addDays(-day), QTime(10, 0));
        const JournalContent c = Batch(start);
        const QString path = ReportFolder(dir.path()) + u'/' + start.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                             QStringLiteral(" 岚朵短信.csv");
        QElapsedTimer t;
        t.start();
        if (!WriteReport(c, path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        writes.push_back(t.nsecsElapsed() / 1e9);
        reports << path;
    }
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
