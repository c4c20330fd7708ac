/*
 * Turns a message text into the SMS parts the modem sends and converts text to and from GSM 7-bit
 * septets. PlanLongSms uses 7-bit only when it is allowed and EncodeGsm7 finds every character;
 * otherwise it uses UCS2. It keeps one part when the text fits and otherwise hands it to the
 * matching cutter. EncodeGsm7 and cutGsm7 share one per-character lookup, and DecodeGsm7 reverses
 * it. PackSeptets and UnpackSeptets move septets in and out of octets. SmsCountFor, LongSmsRefusal
 * and MessageLengthCaption count the plan's parts for the sender and the label.
 */
#include "longsms.h"

#include "batch/messagetext.h"
#include "platform/options.h"

#include <algorithm>
#include <array>

namespace {

// 3GPP TS 23.038 section 6.2.1: the default alphabet in code order. U+FFFF
// stands in for 1B, the escape to the extension table, which no text maps to.
constexpr char16_t kDefaultAlphabet[] = u"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\uFFFFÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
                                        u"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";
// 128 characters plus the terminating null, so an index 0-127 is the septet code.
static_assert(std::size(kDefaultAlphabet) == 129);

// Section 6.2.1.1: the extension table's characters, reached by 1B.
struct Extension
{
    char16_t c;
    char code;
};
constexpr std::array<Extension, 10> kExtension{{{u'\f', 0x0A},
                                                {u'^', 0x14},
                                                {u'{', 0x28},
                                                {u'}', 0x29},
                                                {u'\\', 0x2F},
                                                {u'[', 0x3C},
                                                {u'~', 0x3D},
                                                {u']', 0x3E},
                                                {u'|', 0x40},
                                                {u'\u20AC', 0x65}}};

// The septets of one character (1 or 2), or 0 when it has none.
int gsm7Septets(char16_t c, char *out)
{
    // The index at which the character is found is its septet code; the extension table is
    // searched only when the default alphabet has no match.
    for (int i = 0; i < 128; ++i)
        if (kDefaultAlphabet[i] == c) {
            out[0] = char(i);
            return 1;
        }
    for (const Extension &e : kExtension)
        if (e.c == c) {
            out[0] = 0x1B;
            out[1] = e.code;
            return 2;
        }
    return 0;
}

QStringList cutUcs2(QStringView text)
{
    QStringList parts;
    qsizetype at = 0;
    while (at < text.size()) {
        // For example, 140 units are cut into 67, 67 and 6. If unit 67 of a part would be a high
        // surrogate followed by its low surrogate, the part stops at 66 units and the pair starts
        // the next part.
        qsizetype n = std::min<qsizetype>(kUcs2PartUnits, text.size() - at);
        // A character outside the BMP (an emoji) stays whole in one part.
        if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate() && text.at(at + n).isLowSurrogate())
            --n;
        parts.append(text.mid(at, n).toString());
        at += n;
    }
    return parts;
}

QStringList cutGsm7(QStringView text)
{
    QStringList parts;
    QString part;
    int septets = 0;
    for (const QChar c : text) {
        char code[2];
        const int n = gsm7Septets(c.unicode(), code);
        // The part is closed before the character that would pass 153 septets, so an escape pair
        // stays whole: 152 septets followed by '{' (2 septets) starts a new part with '{'. This
        // only runs after EncodeGsm7 succeeded, so n is 1 or 2 and no empty part is added.
        if (septets + n > kGsm7PartSeptets) {
            parts.append(part);
            part.clear();
            septets = 0;
        }
        part.append(c);
        septets += n;
    }
    if (!part.isEmpty())
        parts.append(part);
    return parts;
}

} // namespace

LongSmsMode LongSmsModeFromText(const QString &text)
{
    // Empty or unknown text, including "pieces", gives Pieces.
    return text.trimmed().compare(QLatin1String("concatenated"), Qt::CaseInsensitive) == 0 ? LongSmsMode::Concatenated
                                                                                           : LongSmsMode::Pieces;
}

bool LongSmsModeKnown(const QString &text)
{
    const QString mode = text.trimmed();
    return mode.compare(QLatin1String("pieces"), Qt::CaseInsensitive) == 0 ||
           mode.compare(QLatin1String("concatenated"), Qt::CaseInsensitive) == 0;
}

bool EncodeGsm7(QStringView text, QByteArray *septets)
{
    septets->clear();
    // This is only a first guess, since each extension character adds a second byte.
    septets->reserve(text.size());
    for (const QChar c : text) {
        char code[2];
        const int n = gsm7Septets(c.unicode(), code);
        if (n == 0)
            return false;
        septets->append(code, n);
    }
    return true;
}

QByteArray PackSeptets(const QByteArray &septets, int fillBits)
{
    // The bit count is rounded up to whole octets. For example, 8 septets with no fill bits make
    // 56 bits, which is 7 octets; one septet after 1 fill bit makes exactly 1 octet.
    const qsizetype bits = fillBits + 7 * septets.size();
    QByteArray octets((bits + 7) / 8, '\0');
    qsizetype bit = fillBits;
    for (const char s : septets) {
        // Septets go in least significant bit first (3GPP TS 23.038 section 6.1.2.1.1).
        const unsigned v = unsigned(uchar(s)) & 0x7F;
        const qsizetype octet = bit / 8;
        const int shift = int(bit % 8);
        octets[octet] = char(uchar(octets.at(octet)) | uchar(v << shift));
        // At shift 0 or 1, all 7 bits fit in this octet. From shift 2 on, the high bits spill into
        // the next octet, which exists because of the rounding up.
        if (shift > 1)
            octets[octet + 1] = char(uchar(octets.at(octet + 1)) | uchar(v >> (8 - shift)));
        bit += 7;
    }
    return octets;
}

QByteArray UnpackSeptets(const QByteArray &octets, int fillBits, int count)
{
    QByteArray septets;
    septets.reserve(std::max(count, 0));
    // The bound bit + 7 <= 8 * size also keeps octet + 1 in range whenever shift > 1. A count of
    // zero or less reads nothing.
    for (qsizetype bit = fillBits, k = 0; k < count && bit + 7 <= 8 * octets.size(); bit += 7, ++k) {
        const qsizetype octet = bit / 8;
        const int shift = int(bit % 8);
        unsigned v = unsigned(uchar(octets.at(octet))) >> shift;
        if (shift > 1)
            v |= unsigned(uchar(octets.at(octet + 1))) << (8 - shift);
        septets.append(char(v & 0x7F));
    }
    return septets;
}

QString DecodeGsm7(const QByteArray &septets)
{
    QString text;
    text.reserve(septets.size());
    for (qsizetype i = 0; i < septets.size(); ++i) {
        // The mask keeps the index inside the 128-entry table.
        const int code = uchar(septets.at(i)) & 0x7F;
        if (code != 0x1B) {
            text.append(QChar(kDefaultAlphabet[code]));
            continue;
        }
        if (++i == septets.size())
            break; // an escape with nothing after it stands for nothing
        const char next = char(uchar(septets.at(i)) & 0x7F);
        const auto e =
            std::find_if(kExtension.begin(), kExtension.end(), [next](const Extension &x) { return x.code == next; });
        // An extension code that is not in the table falls back to the default alphabet's
        // character.
        if (e != kExtension.end())
            text.append(QChar(e->c));
        else if (next != 0x1B)
            text.append(QChar(kDefaultAlphabet[int(next)]));
        else
            text.append(u' '); // ESC ESC: reserved for another extension table
    }
    return text;
}

LongSmsPlan PlanLongSms(QStringView text, bool gsm7Allowed)
{
    LongSmsPlan plan;
    QByteArray septets;
    if (gsm7Allowed && EncodeGsm7(text, &septets)) {
        plan.alphabet = SmsAlphabet::Gsm7;
        // The 160 limit is counted in septets, so each extension character uses two.
        plan.parts = septets.size() <= kGsm7SingleSeptets ? QStringList{text.toString()} : cutGsm7(text);
        return plan;
    }
    // The 70 limit is counted in UTF-16 units, so an emoji counts as two.
    plan.parts = text.size() <= kUcs2SingleUnits ? QStringList{text.toString()} : cutUcs2(text);
    return plan;
}

int SmsCountFor(QStringView text, LongSmsMode mode, bool gsm7Allowed)
{
    if (text.isEmpty())
        return 0;
    if (mode == LongSmsMode::Pieces)
        return int((text.size() + kModemPieceUnits - 1) / kModemPieceUnits); // the batch's cut
    return int(PlanLongSms(text, gsm7Allowed).parts.size());
}

QString LongSmsRefusal(QStringView text, bool gsm7Allowed)
{
    const qsizetype parts = PlanLongSms(text, gsm7Allowed).parts.size();
    // Up to 255 parts is accepted and gives an empty refusal.
    if (parts <= kMaxConcatParts)
        return {};
    return QStringLiteral("短信内容太长: 需要%1条短信,一条长短信最多%2条。请缩短内容。")
        .arg(parts)
        .arg(kMaxConcatParts);
}

LongSmsSettings LongSmsSettings::fromOptions(const Options &options)
{
    LongSmsSettings s;
    s.mode = LongSmsModeFromText(options.value(Option::LongSms));
    const QString gsm7 = options.value(Option::Gsm7).trimmed();
    // Only "1", "true" or "yes", in any case, turn 7-bit on; anything else leaves it off.
    s.gsm7 = gsm7 == QLatin1String("1") || gsm7.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
             gsm7.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    const int wait = options.intValue(Option::DeliveryWaitMinutes);
    // A negative wait falls back to the option's default, while 0 is kept and means no wait.
    s.deliveryWaitMinutes = wait >= 0 ? wait : Options::defaultValue(Option::DeliveryWaitMinutes).toInt();
    return s;
}

QString MessageLengthCaption(QStringView text, bool modem, const LongSmsSettings &settings)
{
    // The count is in UTF-16 units; without the modem the caption is only this number.
    const QString units = QString::number(text.size());
    if (!modem)
        return units;
    return units + QStringLiteral(" (%1条)").arg(SmsCountFor(text, settings.mode, settings.gsm7));
}
