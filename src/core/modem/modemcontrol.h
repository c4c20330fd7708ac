#pragma once

#include "deliverytracker.h"
#include "longsms.h"
#include "modemexchange.h"
#include "modeminbox.h"
#include "portsettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Where the reference of concatenated messages is kept between starts.
struct ConcatReferenceStore
{
    std::function<int()> load;     // the last reference used (0-255), read once
    std::function<void(int)> save; // called with every new reference
};

// Where the delivery outcomes go.
struct DeliveryEvents
{
    // A number's outcome became final ("已送达 <time>", "未送达(<words>)").
    // Any thread.
    std::function<void(const DeliveryRecord &record)> settled;
    // The counts of the current batch changed (after a pass, after every
    // outcome, and when the wait for reports ends). Any thread.
    std::function<void(const DeliveryCounts &counts, bool stillListening)> counts;
    // No more reports are read for the batch (the pass ended without a wait,
    // or the wait ended): the counts as they stand. On the sender thread.
    std::function<void(const DeliveryCounts &counts)> finished;
};

// What the front doors set up and ask of the modem side: one modem
// (ModemChannel) or several sharing each batch (ModemPool). Every call but
// setStatusReport() and ports() is made on the sender thread.
class ModemControl
{
public:
    virtual ~ModemControl() = default;

    [[nodiscard]] virtual QString caption() const = 0;
    // The ports of a pool of modems; empty for the one modem of the port
    // settings. Any thread.
    [[nodiscard]] virtual QList<int> poolPorts() const { return {}; }
    // The line settings for the next opening (a pool takes all but the port
    // number, each modem keeping its own).
    virtual void applyPortSettings(const PortSettings &settings) = 0;
    // The port test: command to each port, the answers in one text.
    [[nodiscard]] virtual CommandAnswer portTest(const QString &command) = 0;
    // Whether the next piece asks for a status report. Any thread.
    virtual void setStatusReport(bool wanted) = 0;
    [[nodiscard]] virtual bool statusReport() const = 0;
    virtual void setLongSms(const LongSmsSettings &settings) = 0;
    virtual void setReferenceStore(ConcatReferenceStore store) = 0;
    virtual void setDeliveryEvents(DeliveryEvents events) = 0;
    // The delivery outcome of number in the current batch, or empty.
    [[nodiscard]] virtual QString deliveryOutcomeFor(const QString &number) = 0;
    // Where the messages the modem receives go (every modem of a pool).
    virtual void setReplySink(ReplySink sink) = 0;
};

// What the modem panel shows as the port: the ports of a pool ("1,2,3"), or
// onePort for the one modem.
[[nodiscard]] inline QString ModemPortsText(const ModemControl *modem, const QString &onePort)
{
    const QList<int> ports = modem ? modem->poolPorts() : QList<int>();
    if (ports.isEmpty())
        return onePort;
    QStringList texts;
    for (int port : ports)
        texts << QString::number(port);
    return texts.join(u',');
}
