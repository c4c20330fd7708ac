#pragma once

#include "statusreport.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// What became of one number's message, from its status reports.
enum class DeliveryState { Waiting, Delivered, Failed };

// One number of a batch: every SMS it was sent (the parts of a long message,
// or the pieces of a batch that cuts the text) and their reports.
struct DeliveryRecord
{
    QString number;        // the line of the list
    QString normalised;    // the number as addressed in the frames
    int batch = 0;         // which batch sent it
    QList<int> references; // TP-MR of every SMS sent to it, in order
    QList<int> statuses;   // the last TP-ST of each, -1 before a report
    DeliveryState state = DeliveryState::Waiting;
    QDateTime deliveredAt; // the latest discharge time of the parts
    QString failure;       // the status in words when Failed
    bool dropped = false;  // a part failed to go out: no outcome is awaited

    // "已送达 2026-12-14 20:01:02", "未送达(短信有效期已过)" or "等待中".
    [[nodiscard]] QString outcomeText() const;
};

struct DeliveryCounts
{
    int delivered = 0;
    int failed = 0;
    int waiting = 0;

    // "已送达 n / 未送达 m / 等待中 k"
    [[nodiscard]] QString text() const;
    bool operator==(const DeliveryCounts &) const = default;
};

// Matches status reports to the numbers and parts they are about, by TP-MR
// (the "+CMGS: <mr>" of the part) checked against TP-RA. Reports that come
// late, twice, out of order or for a reference it does not know change
// nothing they should not. Plain C++, used on the sender thread.
class DeliveryTracker
{
public:
    // A number's outcome became final (delivered or failed).
    using Listener = std::function<void(const DeliveryRecord &)>;
    void setListener(Listener listener) { m_listener = std::move(listener); }

    // A new batch: its numbers get records of their own; numbers of earlier
    // batches that are still waiting keep their references.
    void startBatch();
    // The record of number in this batch (a second piece for the same number
    // joins the first); returns its id.
    int begin(const QString &number, const QString &normalised);
    // An SMS of record id went out with reference mr (0-255). A reference
    // the modem hands out again replaces the older use.
    void sent(int id, int reference);
    // The number failed before all its parts went out: it awaits no outcome.
    void drop(int id);

    // Applies one report; returns how it was taken, in words, for the debug log.
    QString apply(const StatusReport &report);

    // The numbers of the current batch.
    [[nodiscard]] DeliveryCounts counts() const;
    [[nodiscard]] bool hasWaiting() const;
    // Every record kept, oldest first (the current batch and numbers of earlier
    // batches still waiting).
    [[nodiscard]] const QList<DeliveryRecord> &records() const { return m_records; }
    // The outcome of number in the current batch ("" when it has no record).
    [[nodiscard]] QString outcomeFor(const QString &number) const;

private:
    void settle(DeliveryRecord &record);

    Listener m_listener;
    QList<DeliveryRecord> m_records;
    QHash<QString, int> m_byNumber;            // current batch: number -> record
    QHash<int, QPair<int, int>> m_byReference; // TP-MR -> (record, SMS index)
    int m_batch = 0;
};
