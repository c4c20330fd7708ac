#include "codec.h"

#include <QHash>
#include <QReadWriteLock>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace {

QReadWriteLock g_legacyLock;
QByteArray &legacyName()
{
    static QByteArray name = QByteArrayLiteral("GBK");
    return name;
}

bool isAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// RAII holder; an iconv descriptor is not shared between threads, so each
// conversion opens its own.
struct Iconv
{
    iconv_t cd;
    Iconv(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
    [[nodiscard]] bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Converts the whole input, growing the output as long as iconv asks for
// room: a code page may expand (TSCII decodes one byte to four characters,
// ISO-2022-JP spends escape sequences on every change of character set).
// Input that cannot be converted is skipped (skip tells how many bytes) and
// replaced: by replacement fed through the converter when it is text of the
// input side, else by the raw bytes. The converter is brought back to its
// initial shift state at the end, as stateful code pages need.
class Conversion
{
public:
    Conversion(iconv_t cd, size_t sizeGuess) : m_cd(cd) { m_out.resize(qsizetype(sizeGuess) + 16); }

    // False with errno when input was left that cannot be converted.
    bool feed(const char *&in, size_t &inLeft)
    {
        for (;;) {
            char *dst = m_out.data() + m_done;
            size_t outLeft = size_t(m_out.size()) - m_done;
            auto *src = const_cast<char *>(in);
            const size_t r =
                in ? iconv(m_cd, &src, &inLeft, &dst, &outLeft) : iconv(m_cd, nullptr, nullptr, &dst, &outLeft);
            const int error = errno;
            if (in)
                in = src;
            m_done = size_t(dst - m_out.data());
            if (r != size_t(-1))
                return true;
            if (error != E2BIG) {
                errno = error;
                return false;
            }
            m_out.resize(m_out.size() * 2);
        }
    }
    void appendRaw(QByteArrayView bytes)
    {
        if (size_t(m_out.size()) - m_done < size_t(bytes.size()))
            m_out.resize(qsizetype(m_done) + bytes.size() + m_out.size());
        std::memcpy(m_out.data() + m_done, bytes.data(), size_t(bytes.size()));
        m_done += size_t(bytes.size());
    }
    QByteArray finish()
    {
        const char *none = nullptr;
        size_t zero = 0;
        (void)feed(none, zero); // the closing shift sequence
        m_out.resize(qsizetype(m_done));
        return std::move(m_out);
    }

private:
    iconv_t m_cd;
    QByteArray m_out;
    size_t m_done = 0;
};

// Whether the code page maps the 128 ASCII codes to themselves both ways, so
// that ASCII text needs no converter. Stateful code pages (ISO-2022-JP,
// UTF-7, HZ) do not: their escape characters change what follows. Probed
// once per code page.
bool asciiIsIdentity(const QByteArray &name)
{
    static std::mutex mutex;
    static QHash<QByteArray, bool> known;
    std::lock_guard lock(mutex);
    if (const auto it = known.constFind(name); it != known.cend())
        return *it;
    // Every code, then the ISO 2022 escape back to ASCII, which a stateful
    // decoder swallows.
    QByteArray ascii(128, Qt::Uninitialized);
    for (int i = 0; i < 128; ++i)
        ascii[i] = char(i);
    ascii += "\x1B(B";
    const QString text = QString::fromLatin1(ascii);
    bool same = false;
    Iconv decoder("UTF-16LE", name.constData());
    Iconv encoder(name.constData(), "UTF-16LE");
    if (decoder.ok() && encoder.ok()) {
        Conversion decoded(decoder.cd, size_t(ascii.size()) * 2);
        const char *in = ascii.constData();
        size_t inLeft = size_t(ascii.size());
        Conversion encoded(encoder.cd, size_t(ascii.size()));
        const char *from = reinterpret_cast<const char *>(text.constData());
        size_t fromLeft = size_t(text.size()) * 2;
        same = decoded.feed(in, inLeft) && encoded.feed(from, fromLeft) &&
               decoded.finish() == QByteArrayView(reinterpret_cast<const char *>(text.constData()), text.size() * 2) &&
               encoded.finish() == ascii;
    }
    known.insert(name, same);
    return same;
}

} // namespace

Codec::Codec(QByteArray name) : m_name(std::move(name)) {}

bool Codec::isValid() const
{
    return Iconv("UTF-16LE", m_name.constData()).ok();
}

QByteArray Codec::fromUnicode(QStringView text) const
{
    if (isAscii(text) && asciiIsIdentity(m_name))
        return text.toLatin1();
    Iconv conv(m_name.constData(), "UTF-16LE");
    if (!conv.ok())
        return text.toLatin1();

    Conversion out(conv.cd, size_t(text.size()) * 2);
    const char *in = reinterpret_cast<const char *>(text.data());
    size_t inLeft = size_t(text.size()) * 2;
    while (!out.feed(in, inLeft)) {
        // EILSEQ or EINVAL: one character the code page cannot hold becomes
        // "?", converted like any text so that a stateful code page gets it
        // in its ASCII state.
        const auto unit = *reinterpret_cast<const char16_t *>(in);
        const size_t skip = (QChar::isHighSurrogate(unit) && inLeft >= 4) ? 4 : 2;
        in += std::min(skip, inLeft);
        inLeft -= std::min(skip, inLeft);
        const char16_t question = u'?';
        const char *q = reinterpret_cast<const char *>(&question);
        size_t qLeft = 2;
        (void)out.feed(q, qLeft);
    }
    return out.finish();
}

QString Codec::toUnicode(QByteArrayView bytes) const
{
    if (isAscii(bytes) && asciiIsIdentity(m_name))
        return QString::fromLatin1(bytes);
    Iconv conv("UTF-16LE", m_name.constData());
    if (!conv.ok())
        return QString::fromLatin1(bytes);

    Conversion out(conv.cd, size_t(bytes.size()) * 2);
    const char *in = bytes.data();
    size_t inLeft = size_t(bytes.size());
    while (!out.feed(in, inLeft)) {
        ++in; // a byte that starts no valid character
        --inLeft;
        const char16_t replacement = u'\uFFFD';
        out.appendRaw(QByteArrayView(reinterpret_cast<const char *>(&replacement), 2));
    }
    const QByteArray utf16 = out.finish();
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

QString Codec::decodeFile(QByteArrayView bytes, bool *hadUtf8Bom) const
{
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (hadUtf8Bom)
        *hadUtf8Bom = bom;
    return bom ? QString::fromUtf8(bytes.sliced(3)) : toUnicode(bytes);
}

Codec Codec::legacy()
{
    QReadLocker lock(&g_legacyLock);
    return Codec(legacyName());
}

void Codec::setLegacy(const QByteArray &name)
{
    QWriteLocker lock(&g_legacyLock);
    legacyName() = name;
}
