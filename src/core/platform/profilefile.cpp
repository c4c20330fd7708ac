#include "profilefile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

#include <optional>

namespace {

// The section name of a line "[name]", or nothing when the line is not a section header.
std::optional<QString> sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

// Key and raw value of a line "key=value"; comments and lines without "=" give nothing.
bool splitEntry(const QString &line, QString *key, QString *value)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    const QString k = line.left(eq).trimmed();
    if (k.isEmpty() || k.startsWith(u';'))
        return false;
    if (key)
        *key = k;
    if (value) {
        QString v = line.mid(eq + 1).trimmed();
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return true;
}

bool same(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// [first, end) line range of the first section with that name; first is the header line.
struct Range
{
    qsizetype header = -1;
    qsizetype end = -1;
};

Range findSection(const QStringList &lines, const QString &section)
{
    Range r;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionOf(lines[i]);
        if (!name)
            continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (same(*name, section))
            r.header = i;
    }
    if (r.header >= 0)
        r.end = lines.size();
    return r;
}

} // namespace

ProfileFile::ProfileFile(QString path, Codec codec) : m_path(std::move(path)), m_codec(std::move(codec)) {}

ProfileFile::Text ProfileFile::load() const
{
    Text text;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return text;
    QString s = m_codec.decodeFile(f.readAll(), &text.utf8Bom);
    if (s.isEmpty())
        return text;
    if (!s.contains(u"\r\n") && s.contains(u'\n'))
        text.eol = QStringLiteral("\n");
    text.endsWithEol = s.endsWith(u'\n');
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.lines = s.split(u'\n');
    if (text.endsWithEol)
        text.lines.removeLast();
    return text;
}

bool ProfileFile::store(const Text &text)
{
    QString s = text.lines.join(text.eol);
    if (!text.lines.isEmpty())
        s += text.eol;
    const QByteArray bytes = text.utf8Bom ? QByteArray("\xEF\xBB\xBF") + s.toUtf8() : m_codec.fromUnicode(s);
    QSaveFile f(m_path);
    // An INI file may be a link or be watched by another program: write in place.
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        m_error = f.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

QString ProfileFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Text text = load();
    const Range r = findSection(text.lines, section);
    if (r.header < 0)
        return defaultValue;
    QString k, v;
    for (qsizetype i = r.header + 1; i < r.end; ++i)
        if (splitEntry(text.lines[i], &k, &v) && same(k, key))
            return v;
    return defaultValue;
}

int ProfileFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    const int v = readString(section, key).toInt(&ok);
    return ok ? v : defaultValue;
}

bool ProfileFile::keyExists(const QString &section, const QString &key) const
{
    const QString marker = QStringLiteral("\x01");
    return readString(section, key, marker) != marker;
}

bool ProfileFile::sectionExists(const QString &section) const
{
    return findSection(load().lines, section).header >= 0;
}

QStringList ProfileFile::sectionNames() const
{
    QStringList names;
    for (const QString &line : load().lines)
        if (const auto name = sectionOf(line))
            names << *name;
    return names;
}

QList<QPair<QString, QString>> ProfileFile::readSection(const QString &section) const
{
    QList<QPair<QString, QString>> entries;
    const Text text = load();
    const Range r = findSection(text.lines, section);
    QString k, v;
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i) {
        if (!splitEntry(text.lines[i], &k, &v))
            continue;
        const bool seen =
            std::any_of(entries.cbegin(), entries.cend(), [&](const auto &e) { return same(e.first, k); });
        if (!seen)
            entries.append({k, v});
    }
    return entries;
}

QStringList ProfileFile::keyNames(const QString &section) const
{
    QStringList keys;
    for (const auto &e : readSection(section))
        keys << e.first;
    return keys;
}

bool ProfileFile::canHold(const QString &text) const
{
    return load().utf8Bom || m_codec.toUnicode(m_codec.fromUnicode(text)) == text;
}

bool ProfileFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Text text = load();
    const QString entry = key.trimmed() + u'=' + value;
    const Range r = findSection(text.lines, section);
    if (r.header < 0) {
        if (!text.lines.isEmpty() && !text.lines.last().trimmed().isEmpty())
            text.lines << QString();
        text.lines << u'[' + section.trimmed() + u']' << entry;
        return store(text);
    }
    QString k;
    for (qsizetype i = r.header + 1; i < r.end; ++i) {
        if (splitEntry(text.lines[i], &k, nullptr) && same(k, key)) {
            text.lines[i] = k + u'=' + value;
            return store(text);
        }
    }
    // New key: after the section's last non-blank line.
    qsizetype at = r.end;
    while (at > r.header + 1 && text.lines[at - 1].trimmed().isEmpty())
        --at;
    text.lines.insert(at, entry);
    return store(text);
}

bool ProfileFile::eraseSection(const QString &section)
{
    Text text = load();
    const Range r = findSection(text.lines, section);
    if (r.header < 0)
        return true;
    text.lines.remove(r.header, r.end - r.header);
    return store(text);
}

bool ProfileFile::eraseKey(const QString &section, const QString &key)
{
    Text text = load();
    const Range r = findSection(text.lines, section);
    QString k;
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i) {
        if (splitEntry(text.lines[i], &k, nullptr) && same(k, key)) {
            text.lines.removeAt(i);
            return store(text);
        }
    }
    return true;
}
