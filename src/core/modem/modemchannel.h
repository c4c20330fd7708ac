#pragma once

#include "batch/batchobserver.h"
#include "batch/sendchannel.h"
#include "deliverytracker.h"
#include "longsms.h"
#include "modemcontrol.h"
#include "modemexchange.h"
#include "modeminbox.h"
#include "portsettings.h"
#include "serialporttransport.h"

#include <QDeadlineTimer>

#include <atomic>
#include <functional>
#include <memory>

class QTimer;

// The GSM modem channel ("短信猫"): one piece of text for one number per send,
// as an SMS-SUBMIT in PDU mode over the serial port. Lives on the sender
// thread; every call but setStatusReport() is made there.
class ModemChannel final : public SendChannel, public ModemControl
{
public:
    // The port of the settings is found through resolver (by default section
    // "SerialPorts" of "SMS.ini", read at every opening).
    ModemChannel(LogSink log, ModemTimeouts timeouts,
                 SerialDeviceResolver resolver = SerialDevicesFromProgramOptions());
    // Over another transport (the channel owns it).
    ModemChannel(LogSink log, ModemTimeouts timeouts, std::unique_ptr<ModemTransport> transport);
    ~ModemChannel() override;

    [[nodiscard]] QString caption() const override;
    // Builds the frame, opens the port if it is closed (a port that cannot be
    // opened is a fault: the batch waits at this number, nothing goes to the
    // log), logs the normalised number and runs the exchange. Only "+CMGS: mr"
    // and OK count as sent.
    [[nodiscard]] SendResult send(const QString &number, const QString &piece) override;
    // Closes the port.
    void endPass() override;

    // Closes the port and keeps the settings for the next opening.
    void applyPortSettings(const PortSettings &settings) override;
    [[nodiscard]] const PortSettings &portSettings() const { return m_settings; }
    void closePort();
    [[nodiscard]] bool isPortOpen() const;

    // Opens the port if needed, writes command and CR, reads the answer until
    // a final result code (at most the command timeout) and closes the port.
    // The text is the modem's answer, or why there is none, for the log.
    [[nodiscard]] CommandAnswer portTest(const QString &command) override;

    // Whether the next piece asks for a status report. Any thread.
    void setStatusReport(bool wanted) override { m_statusReport = wanted; }
    [[nodiscard]] bool statusReport() const override { return m_statusReport; }

    // The message reference of the last piece sent.
    [[nodiscard]] int lastMessageReference() const { return m_exchange.lastMessageReference(); }

    // Long texts and delivery reports.
    void setLongSms(const LongSmsSettings &settings) override { m_longSms = settings; }
    [[nodiscard]] const LongSmsSettings &longSms() const { return m_longSms; }
    void setReferenceStore(ConcatReferenceStore store) override;
    void setDeliveryEvents(DeliveryEvents events) override { m_events = std::move(events); }
    [[nodiscard]] DeliveryTracker &deliveries() { return m_deliveries; }
    [[nodiscard]] QString deliveryOutcomeFor(const QString &number) override { return m_deliveries.outcomeFor(number); }
    // The port is kept open after a pass to read status reports.
    [[nodiscard]] bool isListening() const;
    // One turn of the wait for reports (the timer calls it): reads what came,
    // and ends the wait when every number has its outcome or the time is up.
    void listenOnce(int timeoutMs = 0);

    // Where received messages go (the inbox); without a sink none are read.
    void setReplySink(ReplySink sink) override { m_inbox.setSink(std::move(sink)); }

    void batchStarted() override;
    [[nodiscard]] bool takesWholeText() const override { return m_longSms.mode == LongSmsMode::Concatenated; }
    [[nodiscard]] QString refusal(const QString &text) const override;

private:
    [[nodiscard]] bool ensureOpen(QString *reason);
    // One frame: open the port, the exchange, the reference into the tracker.
    [[nodiscard]] SendResult sendFrame(const SubmitPdu &pdu, int record, bool logNumber);
    // AT+CNMI (and AT+CSMS=1 when the modem wants it) once per opening.
    void routeStatusReports();
    void onUnsolicited(const ModemAnswer &answer);
    void acknowledgeReports();
    void applyReports();
    void stopListening();
    void reportCounts();
    void reportFinished();
    [[nodiscard]] int nextConcatReference();

    LogSink m_log;
    std::unique_ptr<ModemTransport> m_transport;
    ModemExchange m_exchange;
    ModemInbox m_inbox{m_exchange};
    PortSettings m_settings;
    std::atomic<bool> m_statusReport{false};

    LongSmsSettings m_longSms;
    ConcatReferenceStore m_referenceStore;
    int m_concatReference = -1; // the last one used; -1 before the store was read
    DeliveryEvents m_events;
    DeliveryTracker m_deliveries;
    bool m_reportsRouted = false;  // AT+CNMI done since the port opened
    bool m_reportsNeedAck = false; // AT+CSMS=1: every +CDS wants AT+CNMA
    int m_acksDue = 0;
    bool m_reportPduNext = false;    // a "+CDS:" line came; its PDU is the next line
    QList<StatusReport> m_reportsIn; // read, not yet matched (their frame may still be in the exchange)
    bool m_reportsRequested = false; // this batch asked for status reports
    bool m_finishDue = false;        // reports asked for since the counts were last written as final
    std::unique_ptr<QTimer> m_listenTimer;
    QDeadlineTimer m_listenUntil;
};
