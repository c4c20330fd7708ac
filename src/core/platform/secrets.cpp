#include "secrets.h"

#include "codec.h"

#include <QUrl>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace {

// As the JSON writer of the REST bodies puts the text into a string
// (RFC 8259, section 7), without the quotes.
QString JsonEscaped(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    const QByteArrayView quoted(buffer.GetString(), qsizetype(buffer.GetSize()));
    return QString::fromUtf8(quoted.sliced(1, quoted.size() - 2));
}

QString XmlEscaped(const QString &text)
{
    QString out = text.toHtmlEscaped(); // & < > "
    out.replace(u'\'', QStringLiteral("&apos;")).replace(u'\r', QStringLiteral("&#13;"));
    return out;
}

} // namespace

Secrets &Secrets::process()
{
    static Secrets secrets;
    return secrets;
}

void Secrets::remember(const QString &secret)
{
    if (secret.isEmpty())
        return;
    const QString forms[] = {secret, secret.trimmed(), JsonEscaped(secret), XmlEscaped(secret),
                             QString::fromLatin1(QUrl::toPercentEncoding(secret))};
    std::lock_guard lock(m_mutex);
    for (const QString &form : forms)
        if (!form.isEmpty() && !m_forms.contains(form))
            m_forms << form;
    // The longest first: a form that holds another is replaced whole.
    std::stable_sort(m_forms.begin(), m_forms.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

QString Secrets::mask(const QString &text) const
{
    std::lock_guard lock(m_mutex);
    if (m_forms.isEmpty() || text.isEmpty())
        return text;
    QString out = text;
    for (const QString &form : m_forms)
        out.replace(form, kMask);
    return out;
}

QByteArray Secrets::maskLegacy(const QByteArray &bytes) const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_forms.isEmpty() || bytes.isEmpty())
            return bytes;
    }
    // Compared as text: a secret's bytes could otherwise match across the
    // boundary of a double-byte character.
    const Codec codec = Codec::legacy();
    const QString text = codec.toUnicode(bytes);
    const QString masked = mask(text);
    return masked == text ? bytes : codec.fromUnicode(masked);
}

void Secrets::forgetAll()
{
    std::lock_guard lock(m_mutex);
    m_forms.clear();
}

void RememberSecret(const QString &secret)
{
    Secrets::process().remember(secret);
}

QString MaskSecrets(const QString &text)
{
    return Secrets::process().mask(text);
}
