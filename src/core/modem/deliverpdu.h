#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// A received message: an SMS-DELIVER (3GPP TS 23.040 section 9.2.2.1) as the
// modem hands it over in PDU mode ("+CMGR:" / "+CMGL:" and the PDU on the
// next line, 3GPP TS 27.005 section 3.4.1), service-centre address first.
struct DeliveredSms
{
    bool ok = false;
    QString reason;   // why the PDU could not be read; empty when ok
    QString sender;   // TP-OA as sent: "+" in front of an international number, national digits as they
                      // came, or the name of an alphanumeric sender
    QDateTime scTime; // TP-SCTS: when the service centre took the message
    QString text;     // the user data without its header, decoded
    // The concatenation element of the user-data header (section 9.2.3.24.1
    // with an 8-bit, 9.2.3.24.8 with a 16-bit reference); total 1 for a
    // message in one piece.
    int concatReference = -1;
    int concatTotal = 1;
    int concatSequence = 1;

    [[nodiscard]] bool isPart() const { return concatTotal > 1; }
};

// Decodes the PDU. The alphabet comes from TP-DCS (3GPP TS 23.038 section 4):
// the GSM 7-bit default alphabet with its extension table, 8-bit data (shown
// as UTF-8 where it is valid UTF-8, else one character an octet) or UCS2
// (UTF-16, surrogate pairs joined); reserved codings read as 7-bit, as the
// standard says. Compressed text is not read (ok is false).
[[nodiscard]] DeliveredSms DecodeDeliverPdu(QByteArrayView hexPdu);
