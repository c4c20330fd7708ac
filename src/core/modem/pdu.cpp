#include "pdu.h"

namespace {

// Two or more upper-case hexadecimal digits ("%X" with a leading "0" when short).
QString HexOctets(qsizetype value)
{
    QString hex = QString::number(value, 16).toUpper();
    if (hex.size() < 2)
        hex.prepend(QLatin1Char('0'));
    return hex;
}

} // namespace

QString NormaliseNumber(const QString &number)
{
    if (number.startsWith(QLatin1String("86")) || number.startsWith(QLatin1String("106")))
        return number;
    if (number.startsWith(QLatin1Char('1')))
        return QLatin1String("86") + number;
    if (number.startsWith(QLatin1Char('0')))
        return number;
    return QLatin1Char('0') + number;
}

QString EncodeSemiOctets(const QString &digits)
{
    QString padded = digits;
    if (padded.size() % 2 != 0)
        padded.append(QLatin1Char('F'));
    QString swapped;
    swapped.reserve(padded.size());
    for (qsizetype i = 0; i + 1 < padded.size(); i += 2) {
        swapped.append(padded.at(i + 1));
        swapped.append(padded.at(i));
    }
    return swapped;
}

QString EncodeUcs2Hex(QStringView text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString hex;
    hex.reserve(text.size() * 4);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        hex.append(QLatin1Char(kDigits[(u >> 12) & 0xF]));
        hex.append(QLatin1Char(kDigits[(u >> 8) & 0xF]));
        hex.append(QLatin1Char(kDigits[(u >> 4) & 0xF]));
        hex.append(QLatin1Char(kDigits[u & 0xF]));
    }
    return hex;
}

// The frame's destination; false, with the reason, when it is too long for
// the address field.
static bool setDestination(SubmitPdu &pdu, const QString &number)
{
    pdu.normalisedNumber = NormaliseNumber(number);
    if (pdu.normalisedNumber.size() <= kMaxAddressDigits)
        return true;
    pdu.reason = QStringLiteral("号码 %1 超过 %2 位, 无法组成短信").arg(pdu.normalisedNumber).arg(kMaxAddressDigits);
    return false;
}

SubmitPdu BuildPartPdu(const QString &number, const QString &part, bool statusReport, SmsAlphabet alphabet,
                       const ConcatHeader *concat)
{
    SubmitPdu pdu;
    if (!setDestination(pdu, number))
        return pdu;

    QByteArray header;
    if (concat)
        header = QByteArray::fromHex("050003") + char(concat->reference & 0xFF) + char(concat->total & 0xFF) +
                 char(concat->sequence & 0xFF);
    QByteArray ud;
    qsizetype udl = 0; // octets (UCS2) or septets (7-bit), header included
    if (alphabet == SmsAlphabet::Gsm7) {
        QByteArray septets;
        if (!EncodeGsm7(part, &septets)) {
            pdu.reason = QStringLiteral("短信内容含有 GSM 7 位字母表以外的字符");
            return pdu;
        }
        // The text starts at the first septet boundary after the header
        // (section 9.2.3.24: fill bits).
        const qsizetype headerBits = header.size() * 8;
        const int fill = int((7 - headerBits % 7) % 7);
        const qsizetype headerSeptets = (headerBits + fill) / 7;
        udl = headerSeptets + septets.size();
        // The header's octets stand as they are; the packed text goes after them.
        ud = header + PackSeptets(septets, fill);
        if (udl > kGsm7SingleSeptets) {
            pdu.reason = QStringLiteral("短信内容 %1 个字符, 超过一条短信的 %2 个字符")
                             .arg(septets.size())
                             .arg(kGsm7SingleSeptets - headerSeptets);
            return pdu;
        }
    } else {
        ud = header + QByteArray::fromHex(EncodeUcs2Hex(part).toLatin1());
        udl = ud.size();
        if (udl > kMaxUserDataOctets) {
            pdu.reason = QStringLiteral("短信内容 %1 个字符, 超过一条短信的 %2 个字符")
                             .arg(part.size())
                             .arg((kMaxUserDataOctets - header.size()) / 2);
            return pdu;
        }
    }

    // First octet: SMS-SUBMIT, relative validity, TP-SRR (20) when a status
    // report is wanted, TP-UDHI (40) when a header leads the user data.
    int first = 0x11;
    if (statusReport)
        first |= 0x20;
    if (concat)
        first |= 0x40;
    // SMSC length 00 (the modem's own), the first octet, TP-MR 00.
    QString text = QStringLiteral("00") + HexOctets(first) + QLatin1String("00");
    text += HexOctets(pdu.normalisedNumber.size());
    text += QLatin1String("81"); // type of number unknown, ISDN numbering plan
    text += EncodeSemiOctets(pdu.normalisedNumber);
    text += QLatin1String("00");                                        // TP-PID 0
    text += QLatin1String(alphabet == SmsAlphabet::Gsm7 ? "00" : "08"); // TP-DCS
    text += QLatin1String("01");                                        // TP-VP (1+1) x 5 minutes
    text += HexOctets(udl);
    text += QString::fromLatin1(ud.toHex().toUpper());
    text += QChar(0x1A);

    pdu.ok = true;
    pdu.pduText = text;
    pdu.tpduLength = int((text.size() - 2) / 2);
    return pdu;
}

SubmitPdu BuildSubmitPdu(const QString &number, const QString &piece, bool statusReport)
{
    return BuildPartPdu(number, piece, statusReport, SmsAlphabet::Ucs2, nullptr);
}
