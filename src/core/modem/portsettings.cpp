/*
 * Turns box texts and a parity index into PortSettings, and says which values cannot set up a
 * line.
 */
#include "portsettings.h"

PortSettings PortSettings::fromTexts(const QString &com, const QString &baud, int parityIndex, const QString &stopBits,
                                     const QString &dataBits)
{
    PortSettings s;
    s.ComNumber = integerOf(com);
    s.Baud = integerOf(baud);
    s.Parity = parityIndex >= 0 && parityIndex <= int(PortParity::Space) ? PortParity(parityIndex) : PortParity::None;
    s.StopBits = integerOf(stopBits);
    s.DataBits = integerOf(dataBits);
    return s;
}

int PortSettings::integerOf(const QString &text)
{
    bool ok = false;
    // The text is trimmed and read in base 10: " 9600 " gives 9600 and "0x10" gives 0.
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

QString PortSettings::problem() const
{
    // Only baud rate and data bits are checked; stop bits and parity always map to some line
    // setting.
    if (Baud <= 0)
        return QStringLiteral("波特率 %1 无效").arg(Baud);
    if (DataBits < 5 || DataBits > 8)
        return QStringLiteral("数据位 %1 无效 (应为 5 到 8)").arg(DataBits);
    return {};
}
