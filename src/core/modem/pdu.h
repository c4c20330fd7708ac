#pragma once

#include "longsms.h"

#include <QString>

// SMS-SUBMIT frames for the PDU mode of 3GPP TS 27.005 ("AT+CMGS=<length>"
// followed by the hexadecimal PDU and Ctrl-Z). Every frame uses the service
// centre stored in the modem, the UCS2 alphabet, a relative validity period
// of ten minutes and no user-data header (3GPP TS 23.040 section 9.2.2.2);
// the parts of a long message (BuildPartPdu) carry a concatenation header and
// may use the GSM 7-bit alphabet.

// 3GPP TS 23.040 section 9.1.2.5: an address holds at most 20 digits.
inline constexpr int kMaxAddressDigits = 20;
// 3GPP TS 23.040 section 9.2.3.24: at most 140 octets of user data.
inline constexpr int kMaxUserDataOctets = 140;

// The Chinese country-code rule: "86..." and "106..." (service numbers) and
// "0..." stay as they are, "1..." gets "86" in front, anything else (the empty
// text included) gets "0" in front. Nothing is trimmed or removed.
[[nodiscard]] QString NormaliseNumber(const QString &number);

// Swapped semi-octets: "F" is appended to an odd count, then every pair is
// written second character first ("8613..." -> "6831...").
[[nodiscard]] QString EncodeSemiOctets(const QString &digits);

// Four upper-case hexadecimal digits per UTF-16 code unit, high byte first;
// a character outside the BMP gives its two surrogates.
[[nodiscard]] QString EncodeUcs2Hex(QStringView text);

struct SubmitPdu
{
    bool ok = false;
    QString reason;           // why there is no frame; empty when ok
    QString normalisedNumber; // set also when !ok
    QString pduText;          // upper-case hexadecimal, ends in Ctrl-Z (0x1A)
    int tpduLength = 0;       // octets after the service-centre length octet
};

// The frame for one number and one piece of text. A normalised number of more
// than kMaxAddressDigits characters, or a piece of more than kMaxUserDataOctets
// octets of UCS2, gives no frame (ok is false and reason says why).
[[nodiscard]] SubmitPdu BuildSubmitPdu(const QString &number, const QString &piece, bool statusReport);

// The 8-bit reference concatenation information element (3GPP TS 23.040
// section 9.2.3.24.1: IEI 00, length 03, reference, parts, this part from 1).
struct ConcatHeader
{
    int reference = 0; // 0-255, the same in every part of one message
    int total = 1;
    int sequence = 1;
};

// One part of a long message: as BuildSubmitPdu, in the given alphabet, and
// with TP-UDHI and the concatenation header when concat is given. The part
// must fit: at most 67 UCS2 units or 153 septets with a header, 70 or 160
// without (PlanLongSms cuts them so).
[[nodiscard]] SubmitPdu BuildPartPdu(const QString &number, const QString &part, bool statusReport,
                                     SmsAlphabet alphabet, const ConcatHeader *concat);
