/*
 * Opens, writes and reads a serial line for the modem. open() maps the port number to a device
 * through the resolver, checks the settings, then opens a fresh QSerialPort. write() and read()
 * block on that port. close() discards the port; the destructor and each open() also call it.
 * Every failure is reported as text through an optional reason pointer.
 */
#include "serialporttransport.h"

#include "platform/options.h"

#include <QSerialPort>
#include <QSerialPortInfo>

namespace {

// Writing a frame takes well under a second even at 1200 baud; a line that
// takes longer has stalled.
constexpr int kWriteTimeoutMs = 5000;

// reason may be null when the caller wants no text.
void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

// Why a read or write failed, in words the operator can act on. A serial
// line does not fail a read or write while its device is there: a failure
// means the device went away (a USB modem pulled out, switched off, its
// driver gone). The system's own text for it is often a stale error number
// ("File exists", "Inappropriate ioctl for device") that says nothing.
QString portFailure(const QSerialPort &port, const QString &what)
{
    switch (port.error()) {
    case QSerialPort::ResourceError:
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError: {
        // The full device path where Qt knows it, else the port name.
        const QString location = QSerialPortInfo(port).systemLocation();
        return QStringLiteral("端口设备%1已断开(调制解调器被拔出或断电)")
            .arg(location.isEmpty() ? port.portName() : location);
    }
    default:
        return QStringLiteral("%1(%2)").arg(what, port.errorString());
    }
}

QSerialPort::Parity toQt(PortParity parity)
{
    switch (parity) {
    case PortParity::Odd:
        return QSerialPort::OddParity;
    case PortParity::Even:
        return QSerialPort::EvenParity;
    case PortParity::Mark:
        return QSerialPort::MarkParity;
    case PortParity::Space:
        return QSerialPort::SpaceParity;
    case PortParity::None:
        break;
    }
    return QSerialPort::NoParity;
}

} // namespace

QString DefaultSerialDevice(int portNumber)
{
    if (portNumber <= 0)
        return {};
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    // Port numbers start at 1 here but device numbers at 0, so port 1 gives /dev/ttyUSB0.
    return QStringLiteral("/dev/ttyUSB%1").arg(portNumber - 1);
#endif
}

SerialDeviceResolver SerialDevicesFromOptions(const Options &options)
{
    // Captures only the path, so the resolver outlives the Options it was built from and reads the
    // file again on each call.
    return [path = options.path()](int portNumber) {
        if (portNumber <= 0)
            return QString();
        const QString mapped = Options(path).serialDevice(portNumber);
        return mapped.isEmpty() ? DefaultSerialDevice(portNumber) : mapped;
    };
}

SerialDeviceResolver SerialDevicesFromProgramOptions()
{
    return [](int portNumber) { return SerialDevicesFromOptions(Options())(portNumber); };
}

SerialPortTransport::SerialPortTransport(SerialDeviceResolver resolver) : m_resolver(std::move(resolver)) {}

SerialPortTransport::~SerialPortTransport()
{
    close();
}

bool SerialPortTransport::open(const PortSettings &settings, QString *reason)
{
    // Closing first means a failed open leaves no port open, rather than the previous one.
    close();
    const QString device = m_resolver ? m_resolver(settings.ComNumber) : QString();
    if (device.isEmpty()) {
        setReason(reason, QStringLiteral("端口 %1 没有对应的串口设备").arg(settings.ComNumber));
        return false;
    }
    if (const QString problem = settings.problem(); !problem.isEmpty()) {
        setReason(reason, QStringLiteral("端口 %1 (%2) 无法打开: %3").arg(settings.ComNumber).arg(device, problem));
        return false;
    }
    // The port is moved into m_port only once it opens; on any failure the local pointer deletes
    // it.
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(device);
    port->setBaudRate(settings.Baud);
    // problem() has already limited DataBits to 5-8, which are the values of
    // QSerialPort::DataBits.
    port->setDataBits(QSerialPort::DataBits(settings.DataBits));
    port->setParity(toQt(settings.Parity));
    port->setStopBits(settings.twoStopBits() ? QSerialPort::TwoStop : QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        setReason(reason,
                  QStringLiteral("端口 %1 (%2) 无法打开(%3)").arg(settings.ComNumber).arg(device, port->errorString()));
        return false;
    }
    m_port = std::move(port);
    return true;
}

void SerialPortTransport::close()
{
    if (m_port) {
        m_port->close();
        m_port.reset();
    }
}

bool SerialPortTransport::isOpen() const
{
    return m_port && m_port->isOpen();
}

QString SerialPortTransport::device() const
{
    return m_port ? m_port->portName() : QString();
}

bool SerialPortTransport::write(const QByteArray &bytes, QString *reason)
{
    if (!isOpen()) {
        setReason(reason, QStringLiteral("端口未打开"));
        return false;
    }
    // A short count, not only -1, counts as a failure.
    if (m_port->write(bytes) != bytes.size()) {
        setReason(reason, portFailure(*m_port, QStringLiteral("写入端口失败")));
        return false;
    }
    // Blocks until the whole frame has left the buffer. Each wait is bounded by kWriteTimeoutMs,
    // and a timeout or any port error ends the loop.
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(kWriteTimeoutMs) || m_port->error() != QSerialPort::NoError) {
            setReason(reason, portFailure(*m_port, QStringLiteral("写入端口失败")));
            return false;
        }
    }
    return true;
}

bool SerialPortTransport::read(int timeoutMs, QByteArray *bytes, QString *reason)
{
    if (!isOpen()) {
        setReason(reason, QStringLiteral("端口未打开"));
        return false;
    }
    // Waits only when nothing is buffered. A plain timeout is not a failure, so true may come back
    // with nothing appended.
    if (m_port->bytesAvailable() == 0 && !m_port->waitForReadyRead(timeoutMs)) {
        const auto error = m_port->error();
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
            setReason(reason, portFailure(*m_port, QStringLiteral("读取端口失败")));
            return false;
        }
        // Clearing the timeout error matters because write() fails on any error() other than
        // NoError.
        m_port->clearError();
    }
    // Appends rather than replaces, so a caller can collect a reply over several reads.
    bytes->append(m_port->readAll());
    return true;
}
