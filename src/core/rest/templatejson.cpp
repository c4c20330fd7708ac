#include "templatejson.h"

#include "jsonpair.h"

#include <QRegularExpression>

QStringList FindPlaceholders(const QString &content)
{
    static const QRegularExpression placeholder(QStringLiteral("\\$\\{([a-z]+)\\}"));
    QStringList found;
    for (const QRegularExpressionMatch &m : placeholder.globalMatch(content))
        found << m.captured(0);
    return found;
}

QStringList BoxLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    if (t.endsWith(u'\n'))
        lines.removeLast();
    return lines;
}

namespace {

// A field name in the brackets of the main window's message text. A name
// typed with its brackets ("[验证码]", as the help text shows it) keeps them
// as given rather than getting a second pair.
QString bracketed(const QString &field)
{
    const QString t = field.trimmed();
    if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
        return field;
    return u'[' + field + u']';
}

} // namespace

QString MatchingQuestion(const QStringList &placeholders, const QStringList &fields)
{
    // Line breaks of the question: the message box breaks lines at "\n".
    QString text = QStringLiteral("您确定以下对应关系吗?\n\n");
    for (qsizetype i = 0; i < placeholders.size(); ++i)
        text += placeholders[i] + QStringLiteral(" <<=>> ") + bracketed(fields.value(i)) + u'\n';
    return text;
}

QByteArray BuildTemplateJson(const QString &type, const QString &name, const QStringList &placeholders,
                             const QStringList &fields)
{
    JsonPairs members{CreatePair(QStringLiteral("template_type"), type.trimmed()),
                      CreatePair(QStringLiteral("SMSTYPE"), name.trimmed())};
    for (qsizetype i = 0; i < placeholders.size(); ++i) {
        QString field = fields.value(i);
        field.removeIf([](QChar c) { return c.isSpace(); });
        members << CreatePair(placeholders[i], bracketed(field));
    }
    return CompactJsonObject(members);
}
