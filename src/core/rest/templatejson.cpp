#include "templatejson.h"

#include "jsonpair.h"

QStringList FindPlaceholders(const QString &content)
{
    // "${" + [a-z]+ + "}", scanned by hand: QRegularExpression refuses a
    // subject that is not valid UTF-16, and a template pasted from elsewhere
    // may hold a lone surrogate; the placeholders around it still count.
    QStringList found;
    const qsizetype n = content.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (content[i] != u'$' || content[i + 1] != u'{')
            continue;
        qsizetype end = i + 2;
        while (end < n && content[end] >= u'a' && content[end] <= u'z')
            ++end;
        if (end > i + 2 && end < n && content[end] == u'}') {
            found << content.mid(i, end + 1 - i);
            i = end;
        }
    }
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
