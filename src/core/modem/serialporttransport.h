#pragma once

#include "modemtransport.h"

#include <functional>
#include <memory>

class Options;
class QSerialPort;

// Port number -> device path; empty when the number has no device.
using SerialDeviceResolver = std::function<QString(int portNumber)>;

// The device of port number n when "SMS.ini" names none: /dev/ttyUSB(n-1) on
// Linux, COMn on Windows; empty for 0 and negative numbers.
[[nodiscard]] QString DefaultSerialDevice(int portNumber);
// Section "SerialPorts" of the options file (key = number, value = device),
// read anew at every opening, else DefaultSerialDevice.
[[nodiscard]] SerialDeviceResolver SerialDevicesFromOptions(const Options &options);
// The same over "SMS.ini" in the program folder.
[[nodiscard]] SerialDeviceResolver SerialDevicesFromProgramOptions();

// ModemTransport over QSerialPort. The port object is made at open() and
// deleted at close(), so it always belongs to the thread that uses it.
class SerialPortTransport final : public ModemTransport
{
public:
    explicit SerialPortTransport(SerialDeviceResolver resolver);
    ~SerialPortTransport() override;

    [[nodiscard]] bool open(const PortSettings &settings, QString *reason) override;
    void close() override;
    [[nodiscard]] bool isOpen() const override;
    [[nodiscard]] bool write(const QByteArray &bytes, QString *reason) override;
    [[nodiscard]] bool read(int timeoutMs, QByteArray *bytes, QString *reason) override;

    // The device of the open port (empty when closed).
    [[nodiscard]] QString device() const;

private:
    SerialDeviceResolver m_resolver;
    std::unique_ptr<QSerialPort> m_port;
};
