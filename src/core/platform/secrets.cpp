#include "secrets.h"

#include "codec.h"

#include <QUrl>

#include <algorithm>

namespace {

// As a JSON writer puts the text into a string (RFC 8259, section 7).
QString JsonEscaped(const QString &text)
{
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out;
}

QString XmlEscaped(const QString &text)
{
    QString out = text.toHtmlEscaped(); // & < > "
    out.replace(u'\'', QStringLiteral("&apos;"));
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
