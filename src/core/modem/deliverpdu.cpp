/*
 * Decodes one received SMS-DELIVER PDU given as hex, reading its fields in order. The coding octet
 * picks the alphabet, and a concatenation element in the user-data header fills the part fields.
 * Each failure returns the record with ok false and a reason set.
 */
#include "deliverpdu.h"

#include "longsms.h"
#include "pdufields.h"

#include <QStringDecoder>

namespace {

enum class Coding { Gsm7, Eight, Ucs2, Compressed };

// 3GPP TS 23.038 section 4: the alphabet of a TP-DCS value.
Coding codingOf(int dcs)
{
    // The high nibble of TP-DCS is the coding group. For example, 0x08 is group 0 with alphabet
    // bits 2 and is read as UCS2, and 0xF4 is group F with bit 2 set and is read as 8-bit.
    switch (dcs >> 4) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3: // general data coding
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7: // the same, marked for automatic deletion
        if (dcs & 0x20)
            return Coding::Compressed;
        switch ((dcs >> 2) & 0x3) {
        case 1:
            return Coding::Eight;
        case 2:
            return Coding::Ucs2;
        default:
            return Coding::Gsm7; // 3 is reserved: read as the default alphabet
        }
    case 0xE: // message waiting indication, UCS2
        return Coding::Ucs2;
    case 0xF: // data coding / message class
        return (dcs & 0x04) ? Coding::Eight : Coding::Gsm7;
    default: // 0xC, 0xD (message waiting, 7-bit) and the reserved groups
        return Coding::Gsm7;
    }
}

QString eightBitText(const QByteArray &octets)
{
    // Any invalid UTF-8 in the octets makes the whole text fall back to Latin-1, one character per
    // octet.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(octets);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(octets);
}

QString ucs2Text(const QByteArray &octets)
{
    QString text;
    text.reserve(octets.size() / 2);
    // Big-endian pairs of octets become UTF-16 code units; an odd last octet is left out.
    for (qsizetype i = 0; i + 1 < octets.size(); i += 2)
        text.append(QChar(char16_t((uchar(octets.at(i)) << 8) | uchar(octets.at(i + 1)))));
    return text;
}

// The concatenation element among the header's information elements.
void readHeader(const QByteArray &udh, DeliveredSms *sms)
{
    for (qsizetype at = 0; at + 1 < udh.size();) {
        const int iei = uchar(udh.at(at));
        const int len = uchar(udh.at(at + 1));
        const QByteArray data = udh.mid(at + 2, len);
        // An element whose stated length runs past the header ends the scan; elements read before
        // it still count.
        if (data.size() < len)
            break;
        const auto o = [&data](int i) { return int(uchar(data.at(i))); };
        // A zero total or sequence skips the element; a later valid element overwrites an earlier
        // one.
        if (iei == 0x00 && len == 3 && o(1) > 0 && o(2) > 0) {
            sms->concatReference = o(0);
            sms->concatTotal = o(1);
            sms->concatSequence = o(2);
        } else if (iei == 0x08 && len == 4 && o(2) > 0 && o(3) > 0) {
            sms->concatReference = (o(0) << 8) | o(1);
            sms->concatTotal = o(2);
            sms->concatSequence = o(3);
        }
        at += 2 + len;
    }
    if (sms->concatSequence > sms->concatTotal) { // a broken header: the part stands alone
        sms->concatReference = -1;
        sms->concatTotal = sms->concatSequence = 1;
    }
}

} // namespace

DeliveredSms DecodeDeliverPdu(QByteArrayView hexPdu)
{
    DeliveredSms sms;
    QByteArray octets;
    if (!PduOctets(hexPdu, &octets)) {
        sms.reason = QStringLiteral("短信不是十六进制文本");
        return sms;
    }
    PduReader in(octets);
    const QString shortPdu = QStringLiteral("短信太短");
    if (!SkipServiceCentre(in) || !in.has(1))
        return sms.reason = shortPdu, sms;
    const int first = in.octet();
    if ((first & 0x03) != 0x00) {
        sms.reason = QStringLiteral("不是收到的短信(TP-MTI %1)").arg(first & 0x03);
        return sms;
    }
    // Ten more octets must follow the sender: TP-PID, TP-DCS, the seven of TP-SCTS and TP-UDL.
    if (!ReadPduAddress(in, &sms.sender) || !in.has(2 + 7 + 1))
        return sms.reason = shortPdu, sms;
    (void)in.octet(); // TP-PID
    const int dcs = in.octet();
    sms.scTime = PduTimeStamp(in.take(7));
    const int udl = in.octet();
    const QByteArray ud = in.rest();
    const Coding coding = codingOf(dcs);
    if (coding == Coding::Compressed) {
        sms.reason = QStringLiteral("压缩的短信无法读取");
        return sms;
    }
    const bool udhi = (first & 0x40) != 0;
    // With TP-UDHI (bit 6 of the first octet) set, the header takes its length octet plus that
    // many octets.
    const int udhOctets = udhi && !ud.isEmpty() ? 1 + uchar(ud.at(0)) : 0;
    if (udhOctets > ud.size())
        return sms.reason = shortPdu, sms;
    if (udhi)
        readHeader(ud.mid(1, udhOctets - 1), &sms);
    if (coding == Coding::Gsm7) {
        // UDL counts septets, the header's included; the text starts at the
        // septet boundary after the header (section 9.2.3.24).
        const int headerSeptets = (udhOctets * 8 + 6) / 7;
        const QByteArray septets = UnpackSeptets(ud, 0, udl);
        if (septets.size() < udl)
            return sms.reason = shortPdu, sms;
        sms.text = DecodeGsm7(septets.mid(headerSeptets));
    } else {
        // For 8-bit and UCS2, TP-UDL counts octets including the header, so the body is what
        // remains after it.
        if (ud.size() < udl)
            return sms.reason = shortPdu, sms;
        const QByteArray body = ud.mid(udhOctets, udl - udhOctets);
        sms.text = coding == Coding::Ucs2 ? ucs2Text(body) : eightBitText(body);
    }
    sms.ok = true;
    return sms;
}
