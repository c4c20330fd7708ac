#include "modemchannel.h"

#include "pdu.h"
#include "platform/pumpwait.h"

ModemChannel::ModemChannel(LogSink log, ModemTimeouts timeouts, SerialDeviceResolver resolver)
    : ModemChannel(std::move(log), timeouts, std::make_unique<SerialPortTransport>(std::move(resolver)))
{}

ModemChannel::ModemChannel(LogSink log, ModemTimeouts timeouts, std::unique_ptr<ModemTransport> transport)
    : m_log(std::move(log)), m_transport(std::move(transport)), m_exchange(*m_transport, timeouts)
{}

ModemChannel::~ModemChannel()
{
    closePort();
}

QString ModemChannel::caption() const
{
    return QStringLiteral("短信猫");
}

bool ModemChannel::ensureOpen(QString *reason)
{
    return m_transport->isOpen() || m_transport->open(m_settings, reason);
}

SendResult ModemChannel::send(const QString &number, const QString &piece)
{
    const SubmitPdu pdu = BuildSubmitPdu(number, piece, m_statusReport);
    if (!pdu.ok)
        return SendResult::failed(pdu.reason);
    if (WaitsAborted()) // shutting down: no new exchange, nothing logged
        return SendResult::fault(QStringLiteral("等待调制解调器时被中止"));
    QString reason;
    if (!ensureOpen(&reason)) // the channel is down, not the number
        return SendResult::fault(reason);
    if (m_log)
        m_log(pdu.normalisedNumber);
    SendResult result = m_exchange.submit(pdu);
    if (result.breaksDown())
        closePort(); // a vanished port is opened afresh when the batch goes on
    return result;
}

void ModemChannel::endPass()
{
    closePort();
}

void ModemChannel::applyPortSettings(const PortSettings &settings)
{
    closePort();
    m_settings = settings;
}

void ModemChannel::closePort()
{
    if (m_transport)
        m_transport->close();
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
    closePort();
    return answer;
}
