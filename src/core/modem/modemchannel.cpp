#include "modemchannel.h"

#include "pdu.h"
#include "platform/pumpwait.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcModemReports, "sms.modem.reports")

namespace {

// How often the port is read while the channel waits for reports between passes.
constexpr int kListenIntervalMs = 200;

// The modem took the command: its final result code is OK ("0" with numeric
// codes), after whatever the command reports ("+CSMS: 1,1,1").
bool accepted(const CommandAnswer &a)
{
    return a.answered && a.ok;
}

} // namespace

ModemChannel::ModemChannel(LogSink log, ModemTimeouts timeouts, SerialDeviceResolver resolver)
    : ModemChannel(std::move(log), timeouts, std::make_unique<SerialPortTransport>(std::move(resolver)))
{}

ModemChannel::ModemChannel(LogSink log, ModemTimeouts timeouts, std::unique_ptr<ModemTransport> transport)
    : m_log(std::move(log)), m_transport(std::move(transport)), m_exchange(*m_transport, timeouts)
{
    m_exchange.setUnsolicitedSink([this](const ModemAnswer &a) { onUnsolicited(a); });
    m_deliveries.setListener([this](const DeliveryRecord &record) {
        if (m_events.settled)
            m_events.settled(record);
    });
}

ModemChannel::~ModemChannel()
{
    m_events = {}; // nobody listens any more
    closePort();
}

QString ModemChannel::caption() const
{
    return QStringLiteral("短信猫");
}

bool ModemChannel::ensureOpen(QString *reason)
{
    if (m_transport->isOpen())
        return true;
    if (!m_transport->open(m_settings, reason))
        return false;
    m_reportsRouted = false;
    m_reportPduNext = false;
    m_acksDue = 0;
    return true;
}

void ModemChannel::setReferenceStore(ConcatReferenceStore store)
{
    m_referenceStore = std::move(store);
    m_concatReference = -1;
}

int ModemChannel::nextConcatReference()
{
    if (m_concatReference < 0)
        m_concatReference = m_referenceStore.load ? (m_referenceStore.load() & 0xFF) : 0;
    m_concatReference = (m_concatReference + 1) % 256;
    if (m_referenceStore.save)
        m_referenceStore.save(m_concatReference);
    return m_concatReference;
}

void ModemChannel::batchStarted()
{
    // A new Send takes the port: the wait for the last batch's reports ends
    // (the port stays open; reports that still come are matched all the same).
    stopListening();
    m_deliveries.startBatch();
    m_reportsRequested = false;
    m_finishDue = false;
}

QString ModemChannel::refusal(const QString &text) const
{
    return m_longSms.mode == LongSmsMode::Concatenated ? LongSmsRefusal(text, m_longSms.gsm7) : QString();
}

SendResult ModemChannel::send(const QString &number, const QString &piece)
{
    const bool reports = m_statusReport;
    if (m_longSms.mode == LongSmsMode::Pieces) {
        const SubmitPdu pdu = BuildSubmitPdu(number, piece, reports);
        if (!pdu.ok)
            return SendResult::failed(pdu.reason);
        const int record = reports ? m_deliveries.begin(number, pdu.normalisedNumber) : -1;
        SendResult result = sendFrame(pdu, record, true);
        if (record >= 0 && result.outcome != SendOutcome::Sent && result.outcome != SendOutcome::Fault)
            m_deliveries.drop(record); // one piece missing: the number cannot be delivered whole
        return result;
    }

    // One concatenated message: every part carries the same reference.
    const LongSmsPlan plan = PlanLongSms(piece, m_longSms.gsm7);
    const int total = int(plan.parts.size());
    if (total > kMaxConcatParts)
        return SendResult::failed(LongSmsRefusal(piece, m_longSms.gsm7));
    ConcatHeader header;
    header.total = total;
    if (total > 1)
        header.reference = nextConcatReference();
    QList<SubmitPdu> frames;
    for (int k = 0; k < total; ++k) {
        header.sequence = k + 1;
        SubmitPdu pdu = BuildPartPdu(number, plan.parts.at(k), reports, plan.alphabet, total > 1 ? &header : nullptr);
        if (!pdu.ok)
            return SendResult::failed(pdu.reason);
        frames.append(std::move(pdu));
    }
    const int record = reports ? m_deliveries.begin(number, frames.first().normalisedNumber) : -1;
    for (int k = 0; k < total; ++k) {
        const SendResult result = sendFrame(frames.at(k), record, k == 0);
        if (result.ok())
            continue;
        if (k == 0)
            return result; // nothing of the message went out, or as for one SMS
        if (record >= 0)
            m_deliveries.drop(record);
        // Earlier parts went out: the number can never be sent again by
        // itself, so a part that could not even be handed over stops the
        // batch after this number like one that may have gone out.
        const SendOutcome outcome = result.outcome == SendOutcome::Fault ? SendOutcome::MaybeSent : result.outcome;
        // The part and what became of it, said once: "第2/3条可能已发送(…)",
        // "第2/3条没有发出:<why>".
        const QString part = QStringLiteral("第%1/%2条").arg(k + 1).arg(total);
        const bool said = result.outcome == SendOutcome::MaybeSent;
        return {outcome, part + (said ? result.reason : QStringLiteral("没有发出:") + result.reason)};
    }
    return SendResult::sent();
}

SendResult ModemChannel::sendFrame(const SubmitPdu &pdu, int record, bool logNumber)
{
    if (WaitsAborted()) // shutting down: no new exchange, nothing logged
        return SendResult::fault(QStringLiteral("等待调制解调器时被中止"));
    QString reason;
    if (!ensureOpen(&reason)) // the channel is down, not the number
        return SendResult::fault(reason);
    if (record >= 0) {
        m_reportsRequested = true;
        m_finishDue = true;
    }
    if (record >= 0 || m_inbox.enabled())
        routeStatusReports(); // also announces received messages (+CMTI)
    if (logNumber && m_log)
        m_log(pdu.normalisedNumber);
    SendResult result = m_exchange.submit(pdu);
    if (result.ok() && record >= 0)
        m_deliveries.sent(record, m_exchange.lastMessageReference());
    acknowledgeReports();
    applyReports();
    if (!result.breaksDown())
        m_inbox.readAnnounced();
    if (result.breaksDown())
        closePort(); // a vanished port is opened afresh when the batch goes on
    return result;
}

void ModemChannel::routeStatusReports()
{
    if (m_reportsRouted)
        return;
    m_reportsRouted = true; // once per opening, whatever the modem says
    const int ms = m_exchange.timeouts().commandMs;
    // 3GPP TS 27.005 section 3.4.1: mode 2 (buffer while the line is busy),
    // new messages stored and indicated, status reports routed as +CDS.
    const QString cnmi = QStringLiteral("AT+CNMI=2,1,0,1,0");
    const CommandAnswer first = m_exchange.command(cnmi, ms, true);
    if (accepted(first)) {
        m_reportsNeedAck = false;
        return;
    }
    if (!first.answered) {
        // A modem that answers nothing is down: the send that follows says
        // so, and the next send tries again.
        m_reportsRouted = false;
        return;
    }
    // Some modems route +CDS only in phase 2+ (AT+CSMS=1), where every
    // report must be acknowledged with AT+CNMA.
    if (accepted(m_exchange.command(QStringLiteral("AT+CSMS=1"), ms)) && accepted(m_exchange.command(cnmi, ms))) {
        m_reportsNeedAck = true;
        return;
    }
    for (const char *nearest : {"AT+CNMI=1,1,0,1,0", "AT+CNMI=2,1,0,1", "AT+CNMI=1,1,0,1"})
        if (accepted(m_exchange.command(QString::fromLatin1(nearest), ms)))
            return;
    qCDebug(lcModemReports) << "the modem routes no status reports (AT+CNMI refused)";
}

void ModemChannel::onUnsolicited(const ModemAnswer &answer)
{
    if (!m_reportPduNext && m_inbox.notice(answer))
        return;
    if (m_reportPduNext) {
        m_reportPduNext = false;
        m_reportsIn.append(DecodeStatusReport(answer.line));
        if (m_reportsNeedAck)
            ++m_acksDue;
        return;
    }
    if (answer.line.startsWith("+CDS:") || answer.line.startsWith("+cds:"))
        m_reportPduNext = true;
}

void ModemChannel::acknowledgeReports()
{
    // Only between exchanges: an OK to AT+CNMA must not end another wait.
    while (m_acksDue > 0 && m_transport->isOpen()) {
        --m_acksDue;
        (void)m_exchange.command(QStringLiteral("AT+CNMA"), m_exchange.timeouts().commandMs);
    }
}

void ModemChannel::applyReports()
{
    if (m_reportsIn.isEmpty())
        return;
    const QList<StatusReport> reports = std::exchange(m_reportsIn, {});
    for (const StatusReport &r : reports)
        qCDebug(lcModemReports).noquote() << m_deliveries.apply(r);
    reportCounts();
}

void ModemChannel::reportCounts()
{
    if (m_events.counts && m_reportsRequested)
        m_events.counts(m_deliveries.counts(), isListening());
}

void ModemChannel::endPass()
{
    if (m_transport->isOpen())
        m_inbox.readAll(); // what came in during the pass and was not announced
    if (m_reportsRequested && m_longSms.deliveryWaitMinutes > 0 && m_deliveries.hasWaiting() && m_transport->isOpen()) {
        // The port stays open to read the reports still to come.
        m_listenUntil = QDeadlineTimer(qint64(m_longSms.deliveryWaitMinutes) * 60 * 1000);
        if (!m_listenTimer) {
            m_listenTimer = std::make_unique<QTimer>();
            m_listenTimer->setInterval(kListenIntervalMs);
            QObject::connect(m_listenTimer.get(), &QTimer::timeout, m_listenTimer.get(), [this] { listenOnce(); });
        }
        m_listenTimer->start();
        reportCounts();
        return;
    }
    closePort();
    reportCounts();
    reportFinished();
}

bool ModemChannel::isListening() const
{
    return m_listenTimer && m_listenTimer->isActive();
}

void ModemChannel::listenOnce(int timeoutMs)
{
    if (!m_transport->isOpen()) {
        stopListening();
        return;
    }
    QString reason;
    const bool read = m_exchange.listen(timeoutMs, &reason);
    if (read) {
        acknowledgeReports();
        m_inbox.readAnnounced();
    }
    applyReports();
    if (!read || !m_deliveries.hasWaiting() || m_listenUntil.hasExpired())
        closePort();
}

void ModemChannel::stopListening()
{
    if (!isListening())
        return;
    m_listenTimer->stop();
    reportCounts(); // the wait is over: what is still waiting stays so
    reportFinished();
}

void ModemChannel::reportFinished()
{
    // Once per wait or pass: a port that breaks closes (and ends the wait)
    // before the pass ends.
    if (m_events.finished && m_reportsRequested && std::exchange(m_finishDue, false))
        m_events.finished(m_deliveries.counts());
}

void ModemChannel::applyPortSettings(const PortSettings &settings)
{
    closePort();
    m_settings = settings;
}

void ModemChannel::closePort()
{
    stopListening();
    if (m_transport)
        m_transport->close();
    m_reportsRouted = false;
    m_reportPduNext = false;
    m_acksDue = 0;
}

bool ModemChannel::isPortOpen() const
{
    return m_transport->isOpen();
}

CommandAnswer ModemChannel::portTest(const QString &command)
{
    QString reason;
    if (!ensureOpen(&reason))
        return {false, reason};
    CommandAnswer answer = m_exchange.command(command, m_exchange.timeouts().commandMs);
    if (answer.answered)
        m_inbox.readAll();
    applyReports();
    closePort();
    return answer;
}
