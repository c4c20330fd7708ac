#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Options;

// How a text longer than one SMS goes out through the modem.
enum class LongSmsMode {
    Pieces,       // the batch cuts it into pieces of 70 units, each an SMS of its own
    Concatenated, // one concatenated SMS: the phone shows one message, in order
};

// The option texts "pieces" and "concatenated" (any case); anything else is Pieces.
[[nodiscard]] LongSmsMode LongSmsModeFromText(const QString &text);
// Whether text is one of those two.
[[nodiscard]] bool LongSmsModeKnown(const QString &text);

// How the modem channel sends long texts and waits for delivery reports: the
// options LongSms, Gsm7 and DeliveryWaitMinutes.
struct LongSmsSettings
{
    LongSmsMode mode = LongSmsMode::Pieces;
    bool gsm7 = false;            // a text of the GSM 7-bit alphabet goes as 7-bit (concatenated only)
    int deliveryWaitMinutes = 10; // the port stays open this long after a pass for reports; 0: not at all

    [[nodiscard]] static LongSmsSettings fromOptions(const Options &options);
};

enum class SmsAlphabet {
    Ucs2, // TP-DCS 08: UTF-16 code units, 2 octets each
    Gsm7, // TP-DCS 00: the GSM 7-bit default alphabet, packed (3GPP TS 23.038 section 6.2.1)
};

// 3GPP TS 23.040 section 9.2.3.24: 140 octets of user data; a concatenation
// header (UDHL 05, IE 00 03 ref total seq) takes 6 of them.
inline constexpr int kUcs2SingleUnits = 70;
inline constexpr int kUcs2PartUnits = 67;
inline constexpr int kGsm7SingleSeptets = 160;
inline constexpr int kGsm7PartSeptets = 153;
// The concatenation information element counts parts in one octet.
inline constexpr int kMaxConcatParts = 255;

// The septets of text in the GSM 7-bit default alphabet, one value (0-127) a
// byte; a character of the extension table takes two (ESC 1B and its code).
// False when a character has no place in the alphabet.
[[nodiscard]] bool EncodeGsm7(QStringView text, QByteArray *septets);
// The septets packed into octets, starting fillBits bits into the first
// octet (the fill bits after a user-data header are zero).
[[nodiscard]] QByteArray PackSeptets(const QByteArray &septets, int fillBits = 0);
// The reverse of PackSeptets: count septets read from octets after fillBits
// bits; as many as the octets hold when they end early.
[[nodiscard]] QByteArray UnpackSeptets(const QByteArray &octets, int fillBits, int count);
// The text of septets of the default alphabet; ESC and a code give the
// extension table's character, and a code that table lacks gives the default
// alphabet's character (3GPP TS 23.038 section 6.2.1.1).
[[nodiscard]] QString DecodeGsm7(const QByteArray &septets);

// The parts of one message: a single part (no header) when the text fits one
// SMS, otherwise parts of at most 67 UCS2 units (a surrogate pair is never cut)
// or 153 septets (an escape is never cut from its character).
struct LongSmsPlan
{
    SmsAlphabet alphabet = SmsAlphabet::Ucs2;
    QStringList parts;
};
// gsm7Allowed: a text of the GSM 7-bit alphabet only goes as 7-bit.
[[nodiscard]] LongSmsPlan PlanLongSms(QStringView text, bool gsm7Allowed);

// How many SMS one number costs for text: with Pieces the 70-unit pieces of
// the batch, with Concatenated the parts of PlanLongSms. At least 1.
[[nodiscard]] int SmsCountFor(QStringView text, LongSmsMode mode, bool gsm7Allowed);

// Why text cannot go as one concatenated message (more than 255 parts), or empty.
[[nodiscard]] QString LongSmsRefusal(QStringView text, bool gsm7Allowed);

// The text of the length label: the units, and for the modem how many SMS
// one number costs, "150 (3条)".
[[nodiscard]] QString MessageLengthCaption(QStringView text, bool modem, const LongSmsSettings &settings);
