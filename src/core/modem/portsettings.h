#pragma once

#include <QString>

// Parity of the line, in the order of the parity box's items.
enum class PortParity { None, Odd, Even, Mark, Space };

// The serial line the modem is reached on. Set only while the port is closed;
// the next opening uses them.
struct PortSettings
{
    int ComNumber = 0; // port number; mapped to a device by SerialDeviceResolver
    int Baud = 19200;
    int DataBits = 8;
    PortParity Parity = PortParity::None;
    int StopBits = 1; // 2 gives two stop bits; 0, 1 and anything else one

    // The texts of the port, baud-rate, stop-bit and data-bit boxes and the
    // selected index of the parity box. A text that is not a whole number
    // gives 0 ("COM3" gives port 0, "1.5" stop bits give 0, i.e. one stop bit);
    // an index outside the parity items gives no parity.
    [[nodiscard]] static PortSettings fromTexts(const QString &com, const QString &baud, int parityIndex,
                                                const QString &stopBits, const QString &dataBits);
    // The integer value of a box text, or 0.
    [[nodiscard]] static int integerOf(const QString &text);

    [[nodiscard]] bool twoStopBits() const { return StopBits == 2; }
    // Why the line cannot be set up with these values; empty when it can.
    [[nodiscard]] QString problem() const;

    friend bool operator==(const PortSettings &, const PortSettings &) = default;
};
