#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Reading the fields that SMS-DELIVER and SMS-STATUS-REPORT share (3GPP TS
// 23.040 section 9.1.2): octets off the front of a TPDU, addresses in swapped
// semi-octets and service-centre time stamps.

// Reads octets off the front of a PDU; the caller asks has() first.
class PduReader
{
public:
    explicit PduReader(QByteArray octets) : m_octets(std::move(octets)) {}

    [[nodiscard]] bool has(qsizetype n) const { return n >= 0 && m_at + n <= m_octets.size(); }
    int octet() { return uchar(m_octets.at(m_at++)); }
    QByteArray take(qsizetype n)
    {
        QByteArray part = m_octets.mid(m_at, n);
        m_at += n;
        return part;
    }
    [[nodiscard]] QByteArray rest() const { return m_octets.mid(m_at); }

private:
    QByteArray m_octets;
    qsizetype m_at = 0;
};

// The octets of hexadecimal PDU text; false when it is not whole octets of hex digits.
[[nodiscard]] bool PduOctets(QByteArrayView hexPdu, QByteArray *octets);

// Reads past the service-centre address that leads a PDU in PDU mode (its
// length octet and the address); false when the PDU ends inside it.
[[nodiscard]] bool SkipServiceCentre(PduReader &in);

// Swapped semi-octets (section 9.1.2.3): low nibble first; "F" fills an odd count.
[[nodiscard]] QString SemiOctetDigits(const QByteArray &octets, int digits);

// Section 9.2.3.11: YY MM DD hh mm ss and the zone in quarters of an hour,
// each as two swapped decimal semi-octets; bit 3 of the zone octet is its sign.
// o holds the 7 octets.
[[nodiscard]] QDateTime PduTimeStamp(const QByteArray &o);

// An address (section 9.1.2.5) read from in: its length in semi-octets, its
// type and its value. Digits get "+" in front when the number is
// international; an alphanumeric address is decoded from GSM 7-bit. False
// when the PDU ends inside it.
[[nodiscard]] bool ReadPduAddress(PduReader &in, QString *address);
