#include "codec.h"

#include <QReadWriteLock>

#include <cerrno>
#include <iconv.h>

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

} // namespace

Codec::Codec(QByteArray name) : m_name(std::move(name)) {}

bool Codec::isValid() const
{
    return Iconv("UTF-16LE", m_name.constData()).ok();
}

QByteArray Codec::fromUnicode(QStringView text) const
{
    if (isAscii(text))
        return text.toLatin1();
    Iconv conv(m_name.constData(), "UTF-16LE");
    if (!conv.ok())
        return text.toLatin1();

    QByteArray out;
    out.resize(text.size() * 4 + 16);
    auto *in = reinterpret_cast<char *>(const_cast<QChar *>(text.data()));
    size_t inLeft = size_t(text.size()) * 2;
    char *dst = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(conv.cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG)
            break; // cannot happen: four bytes per unit is always enough
        // EILSEQ or EINVAL: one character the code page cannot hold.
        const auto unit = *reinterpret_cast<const char16_t *>(in);
        const size_t skip = (QChar::isHighSurrogate(unit) && inLeft >= 4) ? 4 : 2;
        in += skip;
        inLeft -= std::min(skip, inLeft);
        *dst++ = '?';
        --outLeft;
    }
    out.resize(dst - out.data());
    return out;
}

QString Codec::toUnicode(QByteArrayView bytes) const
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    Iconv conv("UTF-16LE", m_name.constData());
    if (!conv.ok())
        return QString::fromLatin1(bytes);

    QString out;
    out.resize(bytes.size() + 8);
    auto *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    auto *dst = reinterpret_cast<char *>(out.data());
    size_t outLeft = size_t(out.size()) * 2;
    while (inLeft > 0) {
        if (iconv(conv.cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG)
            break; // cannot happen: one unit per byte is always enough
        ++in;      // a byte that starts no valid character
        --inLeft;
        *reinterpret_cast<char16_t *>(dst) = u'\uFFFD';
        dst += 2;
        outLeft -= 2;
    }
    out.resize((dst - reinterpret_cast<char *>(out.data())) / 2);
    return out;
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
