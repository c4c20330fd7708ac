/*
 * Reads the messages a modem has received and hands them to the reply sink. notice() queues
 * indexes from +CMTI lines. readAnnounced() fetches those indexes with AT+CMGR, and readAll()
 * lists everything with AT+CMGL=4. Both parse the answers with storedIn(), decode each PDU in
 * take() into m_parts, grouped by sender, reference and total, and finish with storeComplete().
 * storeComplete() joins the groups that are ready and deletes their indexes only if the sink
 * accepts them. Every read shares the one ModemExchange, so it must run between exchanges.
 */
#include "modeminbox.h"

#include "modemexchange.h"
#include "modemreplyparser.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcModemInbox, "sms.modem.inbox")

namespace {

// The fields after "+CMGL: " or "+CMGR: ", split at commas outside quotes.
QList<QByteArray> fieldsAfter(const QByteArray &line, qsizetype from)
{
    // The list starts with one empty field, so a line without commas still gives a field. Quote
    // characters only toggle the quoted state and are dropped, so ' "SM",3' gives SM and 3.
    QList<QByteArray> fields{QByteArray()};
    bool quoted = false;
    for (qsizetype i = from; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.append(QByteArray());
        else
            fields.last().append(c);
    }
    for (QByteArray &f : fields)
        f = f.trimmed();
    return fields;
}

} // namespace

ModemInbox::ModemInbox(ModemExchange &exchange) : m_exchange(exchange) {}

bool ModemInbox::notice(const ModemAnswer &answer)
{
    // The check ignores case. Any +CMTI returns true, even one with a bad index, so the caller
    // treats the line as handled.
    if (!answer.line.toUpper().startsWith("+CMTI:"))
        return false;
    // "+CMTI: "SM",3": the memory and the index in it.
    const QList<QByteArray> fields = fieldsAfter(answer.line, 6);
    bool ok = false;
    // "+CMTI: "SM",3" gives index 3. An index is queued only when a sink is set, and duplicates
    // are skipped.
    const int index = fields.size() >= 2 ? fields.at(1).toInt(&ok) : -1;
    if (ok && index >= 0 && m_sink && !m_announced.contains(index))
        m_announced.append(index);
    return true;
}

QList<ModemInbox::Stored> ModemInbox::storedIn(const QList<QByteArray> &lines, int index)
{
    QList<Stored> stored;
    // The bound i + 1 < size skips a header on the last line, which has no PDU line after it.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray head = lines.at(i).toUpper();
        const bool list = head.startsWith("+CMGL:");
        if (!list && !head.startsWith("+CMGR:"))
            continue;
        const QList<QByteArray> fields = fieldsAfter(lines.at(i), 6);
        bool ok = true;
        // +CMGL carries the index first and the stat second. +CMGR carries only the stat, so its
        // index comes from the caller. With the default of -1, a +CMGR header is dropped by the at
        // >= 0 check.
        const int at = list ? fields.value(0).toInt(&ok) : index;
        const int stat = fields.value(list ? 1 : 0).toInt();
        // The PDU line is consumed even when the message is rejected, so it is never taken for a
        // header.
        ++i; // the PDU line
        if (ok && at >= 0 && (stat == 0 || stat == 1))
            stored.append({at, lines.at(i)});
    }
    return stored;
}

bool ModemInbox::pduMode()
{
    return m_exchange.command(QStringLiteral("AT+CMGF=0"), m_exchange.timeouts().commandMs).ok;
}

void ModemInbox::readAnnounced()
{
    if (!m_sink || m_announced.isEmpty() || !pduMode())
        return;
    // The queue is emptied before reading, so +CMTI lines noticed during these commands wait for
    // the next call.
    const QList<int> indexes = std::exchange(m_announced, {});
    for (const int index : indexes) {
        const CommandAnswer a =
            m_exchange.command(QStringLiteral("AT+CMGR=%1").arg(index), m_exchange.timeouts().commandMs);
        if (!a.ok) {
            qCDebug(lcModemInbox).noquote() << "AT+CMGR" << index << a.text;
            continue; // the message stays on the modem: AT+CMGL=4 reads it later
        }
        for (const Stored &s : storedIn(a.lines, index))
            take(s);
    }
    storeComplete();
}

void ModemInbox::readAll()
{
    if (!m_sink || !pduMode())
        return;
    // A reading cut short by the port leaves the rest on the modem for the next time.
    const CommandAnswer a = m_exchange.command(QStringLiteral("AT+CMGL=4"), m_exchange.timeouts().sendMs);
    // The listing covers the announced messages, so their queue is cleared even when the listing
    // fails.
    m_announced.clear();
    if (!a.ok) {
        qCDebug(lcModemInbox).noquote() << "AT+CMGL=4" << a.text;
        return;
    }
    for (const Stored &s : storedIn(a.lines))
        take(s);
    storeComplete();
}

void ModemInbox::take(const Stored &stored)
{
    const DeliveredSms sms = DecodeDeliverPdu(stored.pdu);
    if (!sms.ok) {
        // Kept on the modem: nothing is lost that cannot be read today.
        qCDebug(lcModemInbox).noquote() << "message" << stored.index << "unreadable:" << sms.reason;
        return;
    }
    // A single message gets -1 - index, which is negative for any index of 0 or more, so each
    // single message forms its own group.
    const PartsKey key{sms.sender, sms.isPart() ? sms.concatReference : -1 - stored.index, sms.concatTotal};
    // A second part with the same sequence replaces the first.
    m_parts[key][sms.concatSequence] = {stored.index, sms};
}

void ModemInbox::storeComplete()
{
    const QDateTime now = QDateTime::currentDateTime();
    for (auto it = m_parts.begin(); it != m_parts.end();) {
        const int total = std::get<2>(it->first);
        const std::map<int, Part> &parts = it->second;
        const DeliveredSms &first = parts.begin()->second.sms;
        const bool whole = int(parts.size()) == total;
        // An incomplete group waits while its lowest-sequence part is younger than kPartsWaitSecs.
        // An invalid timestamp releases the group at once.
        if (!whole && first.scTime.isValid() && first.scTime.secsTo(now) < kPartsWaitSecs) {
            ++it;
            continue;
        }
        // Whole, or waited a day for its missing parts: "…" where one is missing.
        ReceivedReply reply{first.scTime.toLocalTime(), first.sender, {}};
        QList<int> indexes;
        // With a total of 3, parts 1 and 3 give "t1…t3", and parts 1 and 2 give "t1t2…" through
        // the check after the loop.
        int expected = 1;
        for (const auto &[sequence, part] : parts) {
            if (sequence != expected)
                reply.text += QStringLiteral("…");
            reply.text += part.sms.text;
            indexes.append(part.index);
            expected = sequence + 1;
        }
        if (expected <= total)
            reply.text += QStringLiteral("…");
        // The group leaves m_parts either way, so a reply the sink refuses stays on the modem and
        // returns with the next readAll().
        if (m_sink(reply))
            remove(indexes);
        it = m_parts.erase(it);
    }
}

void ModemInbox::remove(const QList<int> &indexes)
{
    for (const int index : indexes) {
        const CommandAnswer a =
            m_exchange.command(QStringLiteral("AT+CMGD=%1").arg(index), m_exchange.timeouts().commandMs);
        if (!a.ok)
            qCDebug(lcModemInbox).noquote() << "AT+CMGD" << index << a.text;
    }
}
