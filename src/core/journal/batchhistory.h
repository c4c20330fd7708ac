#pragma once

#include "batchrecords.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <optional>

// The history of the batches of the program folder, read from their
// reports. Beside each report lies a small summary
// (SMSReports/<start time> <caption>.summary) with what the history shows:
// the counts by outcome, the channel, the start of the text, the last
// outcome's time and the numbers dealt with per minute. It is written with
// the report; a report without one (written by an earlier version) or whose
// summary is damaged or belongs to an earlier write of the report is read
// once, and its summary written then.

// One batch, as its report tells it.
struct BatchSummary
{
    QString reportPath;
    QDateTime started; // from the report's name (local time of the Send)
    QDateTime ended;   // the last outcome's time; invalid when nothing had one
    QString channel;   // the channel's caption
    QString textStart; // the first words of the text; empty when unknown
    int numbers = 0;
    int sent = 0;      // 成功
    int failed = 0;    // 失败
    int maybeSent = 0; // 可能已发送
    int notSent = 0;   // 未发送, other than opted out
    int optedOut = 0;  // 未发送 with 原因 "已退订"
    // A report with the column "送达" (a modem batch with status reports):
    // its numbers delivered; -1 without that column.
    int delivered = -1;
    // Numbers handed over (成功, 失败, 可能已发送 with a time) per minute:
    // minute since the epoch -> count.
    std::map<qint64, int> perMinute;

    friend bool operator==(const BatchSummary &, const BatchSummary &) = default;
};

// The 原因 of a number on the opt-out list, which is not sent.
inline constexpr char16_t kOptedOutReason[] = u"已退订";

// The counts of a report gathered while it is written, row by row.
class BatchSummaryCounter
{
public:
    // columns: the report's extra columns (its "送达" is counted).
    BatchSummaryCounter(const JournalHeader &header, const QList<ReportColumn> &columns);
    BatchSummaryCounter(const BatchSummaryCounter &) = delete; // it points into its own summary
    BatchSummaryCounter &operator=(const BatchSummaryCounter &) = delete;
    void add(const ReportRow &row);
    // Writes the summary beside the report just written; false when it
    // could not be written (the history then reads the report itself).
    bool write(const QString &reportPath);

private:
    BatchSummary m_summary;
    std::function<QString(const ReportRow &row)> m_delivery; // the "送达" column's value
    qint64 m_ended = 0;                                      // seconds since the epoch
    qint64 m_minute = -1;
    int *m_minuteCount = nullptr;
};

[[nodiscard]] QString SummaryPathFor(const QString &reportPath);

// One report's batch: from its summary when that is whole and was written
// with the report as it is now, else from the report itself (its summary is
// then written for the next time). nullopt when the report cannot be read.
[[nodiscard]] std::optional<BatchSummary> ReadBatchSummary(const QString &reportPath, const QString &programFolder);

// Every batch whose report is in SMSReports/ and was started within the last
// keepDays days before now (0 or less: all), oldest first. With stop: the
// reading ends after the report in hand once it is set (what was read so far
// comes back; the summaries written stay).
[[nodiscard]] QList<BatchSummary> ReadBatchHistory(const QString &programFolder, int keepDays,
                                                   const QDateTime &now = QDateTime::currentDateTime(),
                                                   const std::atomic_bool *stop = nullptr);
