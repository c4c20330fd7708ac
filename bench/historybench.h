#pragma once

// The batches of the history benchmarks: 30 days of reports of 100,000
// numbers each.

#include "journal/batchhistory.h"
#include "journal/batchrecords.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace HistoryBench {

constexpr int kDays = 30;
constexpr int kNumbers = 100000;

// A batch of kNumbers at 500 numbers a minute: mostly sent, some failed,
// may-be-sent, unsent and opted out.
inline JournalContent Batch(const QDateTime &start)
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

// The reports of kDays batches, one a day at 10:00 up to today, in the
// program folder; the seconds each report took to write go to writes.
// Empty when one cannot be written.
inline QStringList WriteReports(const QString &programFolder, const QDateTime &now,
                                std::vector<double> *writes = nullptr)
{
    QStringList reports;
    for (int day = 0; day < kDays; ++day) {
        const QDateTime start(now.date().addDays(-day), QTime(10, 0));
        const JournalContent c = Batch(start);
        const QString path = ReportFolder(programFolder) + u'/' + start.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                             QStringLiteral(" 岚朵短信.csv");
        QElapsedTimer t;
        t.start();
        if (!WriteReport(c, path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return {};
        }
        if (writes)
            writes->push_back(t.nsecsElapsed() / 1e9);
        reports << path;
    }
    return reports;
}

} // namespace HistoryBench
