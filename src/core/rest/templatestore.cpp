/*
 * Keeps REST templates as sections of a profile file reached through ProfileFile, one section per
 * template name. Every lookup, read and write first checks the name with nameProblem, so a section
 * that no valid name can reach stays invisible. Each value passes through fileValue before it is
 * written, which flattens line breaks and protects enclosing quotes. save and remove report
 * failures through m_error for the operator.
 */
#include "templatestore.h"

#include "platform/programfolder.h"

#include <algorithm>

namespace {

const QString kFileName = QStringLiteral("TavrelTemplate.ini");
const QString kName = QStringLiteral("TemplateName");
const QString kType = QStringLiteral("TemplateType");
const QString kId = QStringLiteral("TemplateID");
const QString kContent = QStringLiteral("TemplateContent");
const QString kJson = QStringLiteral("JSON");

// Every character taken as a line break: CR, LF, vertical tab, form feed, NEL and the Unicode line
// and paragraph separators.
bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\v' ||
           c == u'\f' || c == QChar(0x85);
}

} // namespace

TemplateStore::TemplateStore() : TemplateStore(defaultPath()) {}

TemplateStore::TemplateStore(const QString &path) : m_file(path) {}

QString TemplateStore::defaultPath()
{
    return ProgramFile(kFileName);
}

QStringList TemplateStore::names() const
{
    // A section name is kept only when it passes nameProblem and no earlier name equals it
    // ignoring case; sections "Sms" then "SMS" yield just "Sms".
    QStringList names;
    // A section no template name can reach (written by hand) is left out.
    for (const QString &name : m_file.sectionNames())
        if (nameProblem(name).isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    return names;
}

bool TemplateStore::contains(const QString &name) const
{
    return nameProblem(name).isEmpty() && m_file.sectionExists(name);
}

TemplateRecord TemplateStore::read(const QString &name) const
{
    TemplateRecord r;
    if (!contains(name))
        return r;
    // Keys match ignoring case; any other key is ignored, and a key that occurs twice leaves the
    // later value.
    for (const auto &[key, value] : m_file.readSection(name)) {
        if (key.compare(kName, Qt::CaseInsensitive) == 0)
            r.name = value;
        else if (key.compare(kType, Qt::CaseInsensitive) == 0)
            r.type = value;
        else if (key.compare(kId, Qt::CaseInsensitive) == 0)
            r.id = value;
        else if (key.compare(kContent, Qt::CaseInsensitive) == 0)
            r.content = value;
        else if (key.compare(kJson, Qt::CaseInsensitive) == 0)
            r.json = value;
    }
    return r;
}

QString TemplateStore::templateId(const QString &name) const
{
    if (!contains(name))
        return {};
    // A missing key reads as a null string; turning it into an empty one keeps null for an unknown
    // template only.
    QString id = m_file.readString(name, kId);
    if (id.isNull())
        id = QStringLiteral("");
    return id;
}

QString TemplateStore::nameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("模板名称不能为空");
    if (name.contains(u'[') || name.contains(u']') || std::any_of(name.cbegin(), name.cend(), isLineBreak))
        return QStringLiteral("模板名称不能含有“[”、“]”或换行,请修改后再保存");
    return {};
}

QString TemplateStore::fileValue(const QString &value)
{
    QString v;
    v.reserve(value.size());
    // For a, CR LF, b, LF, c the result is "a b c": the CR LF pair gives one blank, like the lone
    // LF.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (!isLineBreak(c)) {
            v += c;
            continue;
        }
        // CR LF is one break, one blank.
        if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')
            ++i;
        v += u' ';
    }
    const QString t = v.trimmed();
    // The test looks at the trimmed text but wraps the whole value, so "  'x' " is written as "\"
    // 'x' \"", blanks included.
    if (t.size() >= 2 && (t.front() == u'"' || t.front() == u'\'') && t.back() == t.front())
        v = u'"' + v + u'"';
    return v;
}

QString TemplateStore::writeFailure() const
{
    return QStringLiteral("无法写入模板文件 %1 (%2),请检查文件和文件夹是否可写").arg(path(), m_file.lastError());
}

bool TemplateStore::save(const TemplateRecord &record)
{
    m_error = nameProblem(record.name);
    if (!m_error.isEmpty())
        return false;
    struct Entry
    {
        const QString &key;
        QString value;
        const char *label;
    };
    // Each value is converted once here, so the code-page check and the write see the same text.
    const Entry entries[] = {{kName, fileValue(record.name), "模板名称"},
                             {kType, fileValue(record.type), "模板类型"},
                             {kId, fileValue(record.id), "模板ID"},
                             {kContent, fileValue(record.content), "模板内容"},
                             {kJson, fileValue(record.json), "模板JSON"}};
    // A character the file's code page cannot hold would come back as "?":
    // nothing is written rather than a template that differs from the one typed.
    for (const Entry &e : entries) {
        if (!m_file.canHold(e.value)) {
            m_error =
                QStringLiteral("%1中有模板文件的代码页不能保存的字符,请修改后再保存").arg(QString::fromUtf8(e.label));
            return false;
        }
    }
    for (const Entry &e : entries) {
        if (!m_file.writeString(record.name, e.key, e.value)) {
            m_error = writeFailure();
            return false;
        }
    }
    m_error.clear();
    return true;
}

bool TemplateStore::remove(const QString &name)
{
    // The error is cleared first, so a name the file lacks returns true with no stale error left
    // behind.
    m_error.clear();
    if (!contains(name))
        return true;
    if (!m_file.eraseSection(name)) {
        m_error = writeFailure();
        return false;
    }
    return true;
}
