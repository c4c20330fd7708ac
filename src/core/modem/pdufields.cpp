/*
 * Reads the fields that received PDUs share. PduOctets turns the hex text into octets, and a
 * PduReader walks them front to back. SkipServiceCentre steps over the leading service-centre
 * address, and the other functions decode addresses and time stamps from octets the reader hands
 * out.
 */
#include "pdufields.h"

#include "longsms.h"

#include <QTimeZone>

bool PduOctets(QByteArrayView hexPdu, QByteArray *octets)
{
    const QByteArray hex = hexPdu.trimmed().toByteArray();
    *octets = QByteArray::fromHex(hex);
    // Accepts only trimmed text that is non-empty, of even length, and decodes to half as many
    // octets.
    return !hex.isEmpty() && hex.size() % 2 == 0 && octets->size() * 2 == hex.size();
}

bool SkipServiceCentre(PduReader &in)
{
    if (!in.has(1))
        return false;
    const int octets = in.octet();
    if (!in.has(octets))
        return false;
    (void)in.take(octets);
    return true;
}

QString SemiOctetDigits(const QByteArray &octets, int digits)
{
    static constexpr char kDigits[] = "0123456789*#abcF";
    QString text;
    for (const char o : octets) {
        text.append(QLatin1Char(kDigits[uchar(o) & 0xF]));
        text.append(QLatin1Char(kDigits[(uchar(o) >> 4) & 0xF]));
    }
    // left() drops the trailing "F" filler of an odd count: octets 68 31 with 3 digits give "861".
    return text.left(digits);
}

QDateTime PduTimeStamp(const QByteArray &o)
{
    // Each octet holds two decimal digits, low nibble first, so 0x52 gives 25.
    auto bcd = [&o](int i) { return (uchar(o.at(i)) & 0xF) * 10 + ((uchar(o.at(i)) >> 4) & 0xF); };
    const QDate date(2000 + bcd(0), bcd(1), bcd(2));
    const QTime time(bcd(3), bcd(4), bcd(5));
    const int zoneOctet = uchar(o.at(6));
    // Zone octet 0x23 gives 3*10+2 = 32 quarters, that is +8 hours.
    const int quarters = (zoneOctet & 0x7) * 10 + ((zoneOctet >> 4) & 0xF);
    const int offset = (zoneOctet & 0x08 ? -quarters : quarters) * 15 * 60;
    return QDateTime(date, time, QTimeZone(offset));
}

bool ReadPduAddress(PduReader &in, QString *address)
{
    if (!in.has(2))
        return false;
    const int digits = in.octet();
    const int type = in.octet();
    if (!in.has((digits + 1) / 2))
        return false;
    const QByteArray value = in.take((digits + 1) / 2);
    if ((type & 0x70) == 0x50) {
        // Alphanumeric (section 9.1.2.5): GSM 7-bit packed in the semi-octets given.
        *address = DecodeGsm7(UnpackSeptets(value, 0, digits * 4 / 7));
        return true;
    }
    *address = SemiOctetDigits(value, digits);
    if ((type & 0x70) == 0x10)
        address->prepend(u'+');
    return true;
}
