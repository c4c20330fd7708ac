#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// An SMS-STATUS-REPORT (3GPP TS 23.040 section 9.2.2.3) as the modem passes
// it on in PDU mode ("+CDS: <length>" and the PDU on the next line, 3GPP TS
// 27.005 section 3.4.1), service-centre address first.
struct StatusReport
{
    bool ok = false;
    QString reason;          // why the PDU could not be read; empty when ok
    int reference = -1;      // TP-MR: the "+CMGS: <mr>" of the message it reports on
    QString recipient;       // TP-RA digits, "+" in front of an international number
    QDateTime scTime;        // TP-SCTS: when the service centre took the message
    QDateTime dischargeTime; // TP-DT: when it was delivered, or the status last changed
    int status = -1;         // TP-ST
};

[[nodiscard]] StatusReport DecodeStatusReport(QByteArrayView hexPdu);

// What TP-ST means for the sender (section 9.2.3.15).
enum class DeliveryStatusKind {
    Delivered, // 00-1F: the transaction is complete
    Pending,   // 20-3F: the service centre is still trying
    Failed,    // 40-7F (and reserved values): the service centre has given up
};
[[nodiscard]] DeliveryStatusKind ClassifyDeliveryStatus(int status);
// TP-ST in the operator's words, e.g. "短信有效期已过".
[[nodiscard]] QString DeliveryStatusText(int status);
