/*
 * Tracks the delivery state of each number sent in a batch. begin gives a number a record, sent
 * ties each part's message reference to it, and apply matches incoming status reports by the
 * reference's low octet and by the recipient. A number settles as failed on its first failed part,
 * or as delivered once every part is delivered, and the listener hears of each settlement.
 * startBatch keeps only the records still waiting.
 */
#include "deliverytracker.h"

namespace {

// The digits of an address without "+" or the "86" of the country.
QString comparable(QString digits)
{
    // For example, "+8612345678901" and "12345678901" both compare as "12345678901".
    if (digits.startsWith(u'+'))
        digits.remove(0, 1);
    if (digits.startsWith(QLatin1String("86")))
        digits.remove(0, 2);
    return digits;
}

} // namespace

QString DeliveryRecord::outcomeText() const
{
    switch (state) {
    case DeliveryState::Delivered:
        return QStringLiteral("已送达 ") + deliveredAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case DeliveryState::Failed:
        return QStringLiteral("未送达(") + failure + u')';
    case DeliveryState::Waiting:
        break;
    }
    return QStringLiteral("等待中");
}

QString DeliveryCounts::text() const
{
    return QStringLiteral("已送达 %1 / 未送达 %2 / 等待中 %3").arg(delivered).arg(failed).arg(waiting);
}

void DeliveryTracker::startBatch()
{
    // The number map is cleared, so begin makes fresh records for numbers seen in earlier batches
    // and outcomeFor no longer finds them.
    ++m_batch;
    m_byNumber.clear();
    // Settled and dropped numbers of earlier batches are done with; the
    // waiting ones stay so that a late report still finds them.
    QList<DeliveryRecord> kept;
    QHash<int, int> newIndex;
    // Kept records are packed to new indices: with record 0 delivered and record 1 waiting,
    // newIndex maps 1 to 0, and references of record 0 are dropped from the reference map below.
    for (int i = 0; i < m_records.size(); ++i) {
        const DeliveryRecord &r = m_records.at(i);
        if (r.state == DeliveryState::Waiting && !r.dropped) {
            newIndex.insert(i, int(kept.size()));
            kept.append(r);
        }
    }
    QHash<int, QPair<int, int>> references;
    for (auto it = m_byReference.cbegin(); it != m_byReference.cend(); ++it)
        if (newIndex.contains(it.value().first))
            references.insert(it.key(), {newIndex.value(it.value().first), it.value().second});
    m_records = std::move(kept);
    m_byReference = std::move(references);
}

int DeliveryTracker::begin(const QString &number, const QString &normalised)
{
    const auto found = m_byNumber.constFind(number);
    // A number that was dropped gets a new record, and the map then points at it.
    if (found != m_byNumber.cend() && !m_records.at(found.value()).dropped)
        return found.value();
    DeliveryRecord r;
    r.number = number;
    r.normalised = normalised;
    r.batch = m_batch;
    m_records.append(std::move(r));
    const int id = int(m_records.size() - 1);
    m_byNumber.insert(number, id);
    return id;
}

void DeliveryTracker::sent(int id, int reference)
{
    if (id < 0 || id >= m_records.size())
        return;
    DeliveryRecord &r = m_records[id];
    r.references.append(reference);
    // -1 marks a part with no report yet.
    r.statuses.append(-1);
    // Only the low octet of the reference is the key; a later send with the same low octet takes
    // the key over.
    m_byReference.insert(reference & 0xFF, {id, int(r.references.size() - 1)});
}

void DeliveryTracker::drop(int id)
{
    if (id >= 0 && id < m_records.size())
        m_records[id].dropped = true;
}

QString DeliveryTracker::apply(const StatusReport &report)
{
    if (!report.ok)
        return QStringLiteral("unreadable status report: ") + report.reason;
    const auto found = m_byReference.constFind(report.reference);
    const QString about = QStringLiteral("report mr=%1 to %2 st=0x%3")
                              .arg(report.reference)
                              .arg(report.recipient)
                              .arg(report.status, 2, 16, QLatin1Char('0'));
    if (found == m_byReference.cend())
        return about + QStringLiteral(": unknown reference, ignored");
    DeliveryRecord &r = m_records[found.value().first];
    const QString a = comparable(report.recipient);
    const QString b = comparable(r.normalised);
    // Recipients match when they are equal, or when the shorter one has at least 7 digits and ends
    // the longer; for example, "45678901" matches "12345678901".
    if (a != b && !(a.size() >= 7 && b.endsWith(a)) && !(b.size() >= 7 && a.endsWith(b)))
        return about + QStringLiteral(": reference belongs to %1, ignored").arg(r.normalised);
    if (r.dropped)
        return about + QStringLiteral(": the number failed when sent, ignored");
    if (r.state != DeliveryState::Waiting)
        return about + QStringLiteral(": %1 already settled, ignored").arg(r.number);

    const int part = found.value().second;
    const DeliveryStatusKind kind = ClassifyDeliveryStatus(report.status);
    const int before = r.statuses.at(part);
    // A delivered part stays delivered: later reports for it, of any status, change nothing.
    if (before >= 0 && ClassifyDeliveryStatus(before) == DeliveryStatusKind::Delivered)
        return about + QStringLiteral(": part already delivered, ignored");
    r.statuses[part] = report.status;
    switch (kind) {
    case DeliveryStatusKind::Pending:
        return about + QStringLiteral(": still trying");
    case DeliveryStatusKind::Failed:
        // One failed part fails the whole number.
        r.state = DeliveryState::Failed;
        r.failure = DeliveryStatusText(report.status);
        settle(r);
        return about + QStringLiteral(": failed");
    case DeliveryStatusKind::Delivered:
        break;
    }
    // deliveredAt becomes the latest discharge time among the delivered parts.
    if (!r.deliveredAt.isValid() || report.dischargeTime > r.deliveredAt)
        r.deliveredAt = report.dischargeTime;
    // The number is delivered only when every part has a report classed as delivered.
    for (const int st : r.statuses)
        if (st < 0 || ClassifyDeliveryStatus(st) != DeliveryStatusKind::Delivered)
            return about + QStringLiteral(": part delivered");
    r.state = DeliveryState::Delivered;
    settle(r);
    return about + QStringLiteral(": delivered");
}

void DeliveryTracker::settle(DeliveryRecord &record)
{
    if (m_listener)
        m_listener(record);
}

DeliveryCounts DeliveryTracker::counts() const
{
    DeliveryCounts c;
    for (const DeliveryRecord &r : m_records) {
        // Only numbers of the current batch that were sent at least once and not dropped are
        // counted.
        if (r.batch != m_batch || r.dropped || r.references.isEmpty())
            continue;
        switch (r.state) {
        case DeliveryState::Delivered:
            ++c.delivered;
            break;
        case DeliveryState::Failed:
            ++c.failed;
            break;
        case DeliveryState::Waiting:
            ++c.waiting;
            break;
        }
    }
    return c;
}

bool DeliveryTracker::hasWaiting() const
{
    // Unlike counts, this also looks at waiting records kept from earlier batches.
    for (const DeliveryRecord &r : m_records)
        if (r.state == DeliveryState::Waiting && !r.dropped && !r.references.isEmpty())
            return true;
    return false;
}

QString DeliveryTracker::outcomeFor(const QString &number) const
{
    const auto found = m_byNumber.constFind(number);
    return found == m_byNumber.cend() ? QString() : m_records.at(found.value()).outcomeText();
}
