#pragma once

#include "batch/sendchannel.h"
#include "modemexchange.h"
#include "portsettings.h"
#include "serialporttransport.h"

#include <atomic>
#include <memory>

// The GSM modem channel ("短信猫"): one piece of text for one number per send,
// as an SMS-SUBMIT in PDU mode over the serial port. Lives on the sender
// thread; every call but setStatusReport() is made there.
class ModemChannel final : public SendChannel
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
    void applyPortSettings(const PortSettings &settings);
    [[nodiscard]] const PortSettings &portSettings() const { return m_settings; }
    void closePort();
    [[nodiscard]] bool isPortOpen() const;

    // Opens the port if needed, writes command and CR, reads the answer until
    // a final result code (at most the command timeout) and closes the port.
    // The text is the modem's answer, or why there is none, for the log.
    [[nodiscard]] CommandAnswer portTest(const QString &command);

    // Whether the next piece asks for a status report. Any thread.
    void setStatusReport(bool wanted) { m_statusReport = wanted; }
    [[nodiscard]] bool statusReport() const { return m_statusReport; }

    // The message reference of the last piece sent.
    [[nodiscard]] int lastMessageReference() const { return m_exchange.lastMessageReference(); }

private:
    [[nodiscard]] bool ensureOpen(QString *reason);

    LogSink m_log;
    std::unique_ptr<ModemTransport> m_transport;
    ModemExchange m_exchange;
    PortSettings m_settings;
    std::atomic<bool> m_statusReport{false};
};
