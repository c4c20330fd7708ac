/*
 * Implements INI reads and writes over a whole-file snapshot. load() splits the file into raw byte
 * lines and decoded lines, and the local helpers find sections and key=value entries in the
 * decoded lines. Writes edit both lists together through Text before store() rewrites the file.
 * Nothing is cached, so each query loads the file again. Untouched lines keep their original
 * bytes, so a write preserves their line endings and undecodable bytes, and keeps the byte-order
 * mark.
 */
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
    // A lone "[" or a shorter line is not a header. Text after "]" is ignored, so "[A] ; note"
    // names section A: close is 2, and mid(1, 1) gives "A".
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
    // A key part that starts with ";" marks a comment even when the line holds "=", and an empty
    // key such as "=x" is skipped.
    if (k.isEmpty() || k.startsWith(u';'))
        return false;
    if (key)
        *key = k;
    if (value) {
        QString v = line.mid(eq + 1).trimmed();
        // Only a matching pair is stripped: "\"a\"" gives a, "\"a'" stays as it is, and a lone
        // quote character is kept because the size must be at least 2.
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
    // A header of -1 means not found; end then stays -1, so callers test header before they use
    // end.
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
        // The first header after the match ends the range. Example: lines [A], x=1, [B], [A] with
        // section A give header 0 and end 2, so a later section of the same name is never seen.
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
    QByteArray bytes = f.readAll();
    // The BOM is kept apart so that store() writes it back, and its presence switches both
    // decoding and encoding to UTF-8.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text.bom = bytes.first(3);
        bytes.remove(0, 3);
    }
    if (bytes.isEmpty())
        return text;
    // Any CRLF in the file keeps CRLF for new lines; only LF without any CRLF switches to LF. An
    // empty file keeps the CRLF default.
    if (!bytes.contains("\r\n") && bytes.contains('\n'))
        text.eol = QByteArrayLiteral("\n");
    // The legacy code pages and UTF-8 never use the byte of LF inside a
    // character, so the file can be cut into lines before it is decoded and
    // every line kept as the bytes it was.
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', from);
        // A last line without LF is kept without a line end, and insert() terminates it before
        // anything is appended after it.
        const qsizetype next = lf < 0 ? bytes.size() : lf + 1;
        text.raw << bytes.mid(from, next - from);
        from = next;
    }
    text.lines.reserve(text.raw.size());
    for (const QByteArray &raw : std::as_const(text.raw)) {
        QByteArrayView content(raw);
        // Both CRLF and bare LF are cut off before decoding, so lines never carry a trailing CR.
        if (content.endsWith('\n'))
            content.chop(content.endsWith("\r\n") ? 2 : 1);
        text.lines << (text.bom.isEmpty() ? m_codec.toUnicode(content) : QString::fromUtf8(content));
    }
    return text;
}

void ProfileFile::Text::replace(qsizetype i, const QString &line, const Codec &codec)
{
    const QByteArray &old = raw[i];
    // The replaced line keeps its own original ending, or none when it was an unterminated last
    // line.
    const QByteArray ending = old.endsWith("\r\n") ? QByteArrayLiteral("\r\n")
                              : old.endsWith('\n') ? QByteArrayLiteral("\n")
                                                   : QByteArray();
    raw[i] = encode(line, codec) + ending;
    lines[i] = line;
}

void ProfileFile::Text::insert(qsizetype i, const QString &line, const Codec &codec)
{
    // Appending after an unterminated last line first ends that line, so the new text does not
    // join it; i > 0 covers the empty file.
    if (i > 0 && i == raw.size() && !raw.last().endsWith('\n'))
        raw.last() += eol; // the file ended without a line end
    raw.insert(i, encode(line, codec) + eol);
    lines.insert(i, line);
}

void ProfileFile::Text::remove(qsizetype i, qsizetype count)
{
    raw.remove(i, count);
    lines.remove(i, count);
}

QByteArray ProfileFile::Text::encode(const QString &line, const Codec &codec) const
{
    return bom.isEmpty() ? codec.fromUnicode(line) : line.toUtf8();
}

bool ProfileFile::store(const Text &text)
{
    QByteArray bytes = text.bom;
    for (const QByteArray &raw : text.raw)
        bytes += raw;
    QSaveFile f(m_path);
    // An INI file may be a link or be watched by another program: write in place.
    f.setDirectWriteFallback(true);
    // Unbuffered: a write that stops short (a full disk) fails here; through
    // the buffer it would fail only in commit's flush, which still puts the
    // cut file in place.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(bytes) != bytes.size() || !f.commit()) {
        // On failure m_error holds QSaveFile's reason; on success it is cleared, so lastError()
        // describes only the latest write.
        m_error = f.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

std::optional<QString> ProfileFile::find(const QString &section, const QString &key) const
{
    const Text text = load();
    const Range r = findSection(text.lines, section);
    if (r.header < 0)
        return std::nullopt;
    QString k, v;
    // Only lines inside the first section of that name count, and the first matching key wins.
    for (qsizetype i = r.header + 1; i < r.end; ++i)
        if (splitEntry(text.lines[i], &k, &v) && same(k, key))
            return v;
    return std::nullopt;
}

QString ProfileFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    return find(section, key).value_or(defaultValue);
}

int ProfileFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    // A missing key reads as an empty string, which fails toInt and gives the default, as does
    // "12x".
    const int v = readString(section, key).toInt(&ok);
    return ok ? v : defaultValue;
}

bool ProfileFile::keyExists(const QString &section, const QString &key) const
{
    return find(section, key).has_value();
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
    // The loop runs only when the section exists. Later duplicates of a key are dropped, so the
    // values agree with find().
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
    // Each call loads the file to check its BOM. Without a BOM, a text fits only when a round trip
    // through the codec gives it back unchanged.
    return !load().bom.isEmpty() || m_codec.toUnicode(m_codec.fromUnicode(text)) == text;
}

bool ProfileFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Text text = load();
    const QString entry = key.trimmed() + u'=' + value;
    const Range r = findSection(text.lines, section);
    if (r.header < 0) {
        // A missing section is appended at the end of the file, after one blank separator line
        // unless the file is empty or already ends blank.
        if (!text.lines.isEmpty() && !text.lines.last().trimmed().isEmpty())
            text.insert(text.lines.size(), QString(), m_codec);
        text.insert(text.lines.size(), u'[' + section.trimmed() + u']', m_codec);
        text.insert(text.lines.size(), entry, m_codec);
        return store(text);
    }
    QString k;
    for (qsizetype i = r.header + 1; i < r.end; ++i) {
        if (splitEntry(text.lines[i], &k, nullptr) && same(k, key)) {
            // The existing key keeps its spelling from the file, trimmed; only this line's bytes
            // are re-encoded.
            text.replace(i, k + u'=' + value, m_codec);
            return store(text);
        }
    }
    // New key: after the section's last non-blank line.
    qsizetype at = r.end;
    // Example: lines [S], a=1, blank, blank, then [T] give at just after a=1, so the blank lines
    // stay between the sections.
    while (at > r.header + 1 && text.lines[at - 1].trimmed().isEmpty())
        --at;
    text.insert(at, entry, m_codec);
    return store(text);
}

bool ProfileFile::eraseSection(const QString &section)
{
    Text text = load();
    const Range r = findSection(text.lines, section);
    // Erasing a section that is not there counts as success and does not write the file.
    if (r.header < 0)
        return true;
    text.remove(r.header, r.end - r.header);
    return store(text);
}

bool ProfileFile::eraseKey(const QString &section, const QString &key)
{
    Text text = load();
    const Range r = findSection(text.lines, section);
    QString k;
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i) {
        if (splitEntry(text.lines[i], &k, nullptr) && same(k, key)) {
            text.remove(i, 1);
            return store(text);
        }
    }
    // An absent key, or an absent section, also returns true without a write.
    return true;
}
