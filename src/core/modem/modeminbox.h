#pragma once

#include "deliverpdu.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <tuple>

class ModemExchange;
struct ModemAnswer;

// A reply as it goes into the inbox: one message, its parts joined.
struct ReceivedReply
{
    QDateTime time; // when the service centre took it (its first part)
    QString number; // the sender as sent
    QString text;
};

// Stores a reply; true once it is kept for good (only then is it deleted on
// the modem). Called on the sender thread.
using ReplySink = std::function<bool(const ReceivedReply &reply)>;

// Reads the messages the modem received (3GPP TS 27.005, PDU mode): those
// announced by "+CMTI: <mem>,<index>" one by one with AT+CMGR=<index>, and all
// stored ones with AT+CMGL=4. Each message goes to the sink and is then
// deleted with AT+CMGD=<index>. The parts of a concatenated message stay on
// the modem until the last one is read (or the first is a day old), so a
// message cut off by the end of the program is read whole at the next start.
class ModemInbox
{
public:
    explicit ModemInbox(ModemExchange &exchange);

    void setSink(ReplySink sink) { m_sink = std::move(sink); }
    [[nodiscard]] bool enabled() const { return bool(m_sink); }
    // For the channel's sink of unsolicited lines: notes a +CMTI. False for other lines.
    bool notice(const ModemAnswer &answer);
    [[nodiscard]] bool hasAnnounced() const { return !m_announced.isEmpty(); }
    // Reads the announced messages; only between exchanges.
    void readAnnounced();
    // Reads every message stored on the modem; only between exchanges.
    void readAll();
    // How long the parts of a message wait for the rest.
    static constexpr int kPartsWaitSecs = 24 * 60 * 60;

    // The messages and their indexes of an answer to AT+CMGL (or AT+CMGR
    // with index given), received ones only (stat 0 or 1). Exposed for tests.
    struct Stored
    {
        int index = -1;
        QByteArray pdu;
    };
    [[nodiscard]] static QList<Stored> storedIn(const QList<QByteArray> &lines, int index = -1);

private:
    [[nodiscard]] bool pduMode();
    void take(const Stored &stored);
    void storeComplete();
    void remove(const QList<int> &indexes);

    struct Part
    {
        int index = -1;
        DeliveredSms sms;
    };
    using PartsKey = std::tuple<QString, int, int>; // sender, reference, total
    ModemExchange &m_exchange;
    ReplySink m_sink;
    QList<int> m_announced;
    std::map<PartsKey, std::map<int, Part>> m_parts; // by sequence
};
