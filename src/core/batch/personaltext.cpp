/*
 * Turns a message text with "{column}" placeholders into per-line texts. parse() splits the text
 * into literal and field segments; CheckPersonalTexts() then matches each list line to a sheet row
 * through RowFinder, refuses unknown numbers and counts empty cells. PersonalTexts keeps the
 * resulting PersonalValues and fills the template line by line. Filling first gathers views of
 * every part to learn the total length, then copies them into one buffer of that size; in JSON
 * mode cells are escaped while being appended instead.
 */
#include "personaltext.h"

#include "messagetext.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

// The longest column name a placeholder may hold; longer "{...}" is text.
constexpr qsizetype kMaxPlaceholder = 64;
// Rows named by the refusal of empty cells; the rest are counted.
constexpr int kNamedEmptyCells = 5;

// The end of the placeholder that opens at text[open] ("{"), or -1: a "}"
// before any other "{", line break or quote, with something between.
qsizetype placeholderEnd(QStringView text, qsizetype open)
{
    // The scan covers the "{", up to kMaxPlaceholder name units and the "}": with open 0 and a
    // 64-unit name the "}" sits at 65, inside last 66, while a 65-unit name returns -1 and the
    // brace stays text.
    const qsizetype last = std::min(text.size(), open + kMaxPlaceholder + 2);
    for (qsizetype i = open + 1; i < last; ++i) {
        const QChar c = text[i];
        if (c == u'}')
            return i > open + 1 ? i : -1;
        if (c == u'{' || c == u'\r' || c == u'\n' || c == u'"')
            return -1;
    }
    return -1;
}

int columnNamed(const QStringList &names, QStringView name)
{
    // Both sides are trimmed and compared without case, so "{ Name }" matches a column "name"; the
    // first matching column wins.
    const QStringView wanted = name.trimmed();
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < names.size(); ++i)
        if (QStringView(names.at(i)).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A cell as the content of a JSON string.
void appendJsonEscaped(QString &out, QStringView value)
{
    for (const QChar c : value) {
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
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
}

// The standard library's string hash: qHash of Qt 6.4 with its AES path
// spreads numbers of one length (11 digits) so badly that a million of them
// take seconds to look up.
struct StringHash
{
    using is_transparent = void; // looked up by a view of a line, without a copy
    size_t operator()(QStringView s) const
    {
        // Hashes the UTF-16 units directly; with is_transparent and equal_to<>, a QStringView
        // looks up a QString key without building a QString.
        return std::hash<std::u16string_view>{}(std::u16string_view(s.utf16(), size_t(s.size())));
    }
};

// Finds the sheet row of each line of the list. The list mostly follows the
// sheet, so the next row not taken is tried first; the others are found by
// number: each number of a row (several when its cell joined them by ";")
// leads to the rows that hold it, taken in their order.
class RowFinder
{
public:
    // One flag per sheet row: set once a line has been given that row.
    explicit RowFinder(const SheetFields &fields) : m_fields(fields), m_taken(fields.rows.size(), false) {}

    // The row of number (from 0), or -1 when the sheet has none.
    qsizetype take(QStringView number)
    {
        const size_t n = m_fields.rows.size();
        // Rows taken out of turn through the map are skipped, so the guess is always the first row
        // not yet taken.
        while (m_next < n && m_taken[m_next])
            ++m_next;
        // The fast path compares the whole cell, so a row whose cell joins several numbers by ";"
        // is only ever found through the map.
        if (m_next < n && m_fields.rows[m_next].number == number) {
            m_taken[m_next] = true;
            return qsizetype(m_next++);
        }
        // The map is built on the first miss only: a list in sheet order never builds it.
        if (!m_built)
            build();
        const auto found = m_rowsOf.find(number);
        if (found == m_rowsOf.end())
            return -1;
        Rows &rows = found->second;
        // Rows already taken (by either path) are passed over; next only moves forward.
        while (rows.next < rows.all.size() && m_taken[size_t(rows.all[rows.next])])
            ++rows.next;
        // A number more often in the list than in the sheet: its last row.
        if (rows.next == rows.all.size())
            return rows.all.back();
        m_taken[size_t(rows.all[rows.next])] = true;
        return rows.all[rows.next++];
    }

private:
    void build()
    {
        m_built = true;
        m_rowsOf.reserve(m_fields.rows.size());
        // Each ";" piece of a row's number is trimmed, empty pieces are dropped, and the row index
        // is appended, so every number's rows stay in sheet order.
        for (qsizetype r = 0; r < qsizetype(m_fields.rows.size()); ++r)
            for (const QStringView piece : QStringView(m_fields.rows[size_t(r)].number).split(u';'))
                if (const QStringView number = piece.trimmed(); !number.isEmpty())
                    m_rowsOf[number.toString()].all.push_back(r);
    }

    struct Rows
    {
        std::vector<qsizetype> all;
        size_t next = 0;
    };
    const SheetFields &m_fields;
    std::vector<bool> m_taken;
    size_t m_next = 0;
    bool m_built = false;
    std::unordered_map<QString, Rows, StringHash, std::equal_to<>> m_rowsOf;
};

} // namespace

MessageTemplate MessageTemplate::parse(const QString &text, const QStringList &names, bool jsonValues)
{
    MessageTemplate t;
    t.m_json = jsonValues;
    QString unknown;
    QString literal;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only a "{" whose placeholder closes by placeholderEnd's rules opens one; every other
        // unit is added to the pending literal.
        const qsizetype end = text[i] == u'{' ? placeholderEnd(text, i) : -1;
        if (end < 0) {
            literal += text[i];
            continue;
        }
        const QStringView name = QStringView(text).sliced(i + 1, end - i - 1);
        const int column = columnNamed(names, name);
        if (column < 0) {
            // Only the first unknown placeholder is remembered for the error, and it is kept in
            // the text as typed.
            if (unknown.isEmpty())
                unknown = text.mid(i, end - i + 1);
            literal += QStringView(text).sliced(i, end - i + 1);
        } else {
            // A column used twice shares one field. Example: "{a}{b}{a}" gives fields a, b and
            // segments of fields 0, 1, 0.
            qsizetype field = t.m_columns.indexOf(column);
            if (field < 0) {
                field = t.m_columns.size();
                t.m_columns << column;
                t.m_fields << names.at(column).trimmed();
            }
            // The pending literal goes in first, keeping the segments in the text's order.
            if (!literal.isEmpty())
                t.m_segments.push_back({std::move(literal), -1});
            literal.clear();
            t.m_segments.push_back({{}, int(field)});
        }
        // i moves to the "}", and the loop's ++i resumes after it.
        i = end;
    }
    if (!literal.isEmpty())
        t.m_segments.push_back({std::move(literal), -1});
    // Unknown placeholders count here too, since they were kept as literal text.
    t.m_neverBlank = std::any_of(t.m_segments.begin(), t.m_segments.end(),
                                 [](const Segment &s) { return s.field < 0 && !IsBlankMessageText(s.literal); });
    if (t.personalised() && !unknown.isEmpty())
        t.m_error = QStringLiteral("短信内容中的%1不是号码表中的列名").arg(unknown);
    return t;
}

qsizetype MessageTemplate::gather(const QStringList &cells, const QList<int> &columns, Parts &parts) const
{
    qsizetype size = 0;
    // One view per segment: literal views point into the template, cell views into cells, so parts
    // must not outlive either.
    parts.resize(qsizetype(m_segments.size()));
    QStringView *part = parts.data();
    for (const Segment &s : m_segments) {
        if (s.field < 0) {
            *part = s.literal;
        } else {
            // A field with no column, or a column past the row's cells, gives an empty view and
            // the placeholder vanishes.
            const int column = s.field < columns.size() ? columns.at(s.field) : -1;
            *part = column >= 0 && column < cells.size() ? QStringView(cells.at(column)) : QStringView();
        }
        size += part->size();
        ++part;
    }
    return size;
}

void MessageTemplate::write(QChar *out, const Parts &parts)
{
    for (const QStringView part : parts) {
        // An empty view may carry no data pointer, so memcpy is skipped for it.
        if (!part.isEmpty())
            std::memcpy(static_cast<void *>(out), part.data(), size_t(part.size()) * sizeof(QChar));
        out += part.size();
    }
}

QString MessageTemplate::fill(const QStringList &cells, const QList<int> &columns) const
{
    // Escaping changes the length, which gather()'s sum cannot foresee, so JSON takes the
    // appending path.
    if (m_json) {
        QString out;
        fillInto(out, cells, columns);
        return out;
    }
    Parts parts;
    // The buffer is allocated uninitialised at the exact length gather() summed; write() then
    // covers every unit.
    QString out(gather(cells, columns, parts), Qt::Uninitialized);
    write(out.data(), parts);
    return out;
}

void MessageTemplate::fillInto(QString &out, const QStringList &cells, const QList<int> &columns) const
{
    Parts parts;
    const qsizetype size = gather(cells, columns, parts);
    if (!m_json) {
        // resize() keeps the buffer when it is big enough and out its only
        // holder; a buffer a channel still holds is left to it.
        out.resize(size);
        write(out.data(), parts);
        return;
    }
    // truncate(0) empties out and escaped cells are appended one by one, since their final length
    // is unknown.
    out.truncate(0);
    for (size_t i = 0; i < m_segments.size(); ++i) {
        if (m_segments[i].field < 0)
            out += parts.at(qsizetype(i));
        else
            appendJsonEscaped(out, parts.at(qsizetype(i)));
    }
}

QStringList PersonalValues::valuesOf(qsizetype line) const
{
    QStringList values;
    const QStringList *cells = cellsOf(line);
    if (!cells)
        return values;
    values.reserve(columns.size());
    // A row shorter than a column gives an empty value for that field.
    for (const int column : columns)
        values << (column < cells->size() ? cells->at(column) : QString());
    return values;
}

PersonalValues PersonalValues::fromLines(QStringList fields, std::vector<QStringList> values)
{
    PersonalValues p;
    auto sheet = std::make_shared<SheetFields>();
    sheet->names = fields;
    sheet->rows.reserve(values.size());
    p.rows.reserve(values.size());
    for (QStringList &cells : values) {
        // An empty cell list stands for a blank line and gets -1; any other list gets the next
        // sheet row. Example: [a], [], [b] give rows 0, -1, 1.
        p.rows.push_back(cells.isEmpty() ? -1 : qint32(sheet->rows.size()));
        if (!cells.isEmpty())
            sheet->rows.push_back({{}, 0, std::move(cells)});
    }
    // Each row keeps only the stored fields' values, in order, so field f reads cell f.
    for (int f = 0; f < fields.size(); ++f)
        p.columns << f;
    p.fields = std::move(fields);
    p.sheet = std::move(sheet);
    return p;
}

PersonalCheck CheckPersonalTexts(const QString &text, const QStringList &lines,
                                 const std::shared_ptr<const SheetFields> &fields, bool jsonValues)
{
    PersonalCheck check;
    // Without a sheet the check reports no personalisation, and the text is sent as typed.
    if (!fields)
        return check;
    const MessageTemplate t = MessageTemplate::parse(text, fields->names, jsonValues);
    if (!t.personalised())
        return check;
    check.personalised = true;
    if (!t.error().isEmpty()) {
        check.error = t.error();
        return check;
    }
    RowFinder finder(*fields);
    PersonalValues &p = check.values;
    p.fields = t.fields();
    p.columns = t.columns();
    p.sheet = fields;
    // Every line starts without a row, so blank lines, skipped below, keep -1.
    p.rows.assign(size_t(lines.size()), -1);
    QStringList empty;
    qsizetype emptyCount = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty())
            continue;
        // The number is trimmed before lookup; the map's keys were trimmed too, but the fast path
        // compares against the row's cell as stored.
        const QStringView number = QStringView(line).trimmed();
        if (number.isEmpty())
            continue;
        const qsizetype found = finder.take(number);
        // One unmatched number refuses the whole batch, and the values taken so far are dropped.
        if (found < 0) {
            check.error = QStringLiteral("第%1行的号码%2不在导入的号码表中,无法填写短信内容").arg(i + 1).arg(number);
            check.values = {};
            return check;
        }
        p.rows[size_t(i)] = qint32(found);
        const SheetFields::Row &row = fields->rows[size_t(found)];
        for (int f = 0; f < p.columns.size(); ++f) {
            const int column = p.columns.at(f);
            // A missing cell counts as empty just like an empty one.
            if (column < row.cells.size() && !row.cells.at(column).isEmpty())
                continue;
            if (++emptyCount <= kNamedEmptyCells)
                empty << QStringLiteral("第%1行的“%2”为空").arg(row.sheetRow).arg(p.fields.at(f));
        }
    }
    if (emptyCount > 0) {
        // Example: seven empty cells give the five named entries followed by ",共7处为空".
        check.emptyCells = empty.join(u',');
        if (emptyCount > empty.size())
            check.emptyCells += QStringLiteral(",共%1处为空").arg(emptyCount);
    }
    return check;
}

PersonalTexts::PersonalTexts(const QString &text, PersonalValues values, bool jsonValues) : m_values(std::move(values))
{
    // Read against the fields alone, the placeholders number them in the
    // order of first use, as the check did.
    m_template = MessageTemplate::parse(text, m_values.fields, jsonValues);
}

QString PersonalTexts::text(qsizetype line) const
{
    // A line without a row fills from this empty list: every placeholder becomes empty.
    static const QStringList none;
    const QStringList *cells = m_values.cellsOf(line);
    return m_template.fill(cells ? *cells : none, m_values.columns);
}

void PersonalTexts::textInto(qsizetype line, QString &out) const
{
    static const QStringList none;
    const QStringList *cells = m_values.cellsOf(line);
    m_template.fillInto(out, cells ? *cells : none, m_values.columns);
}

QString LongestPersonalText(const QString &text, const SheetFields &sheet)
{
    const MessageTemplate t = MessageTemplate::parse(text, sheet.names);
    if (!t.personalised() || sheet.rows.empty())
        return {};
    // Only the cells' lengths are summed, without JSON escaping, since parse() is called here
    // without jsonValues.
    size_t longest = 0;
    qsizetype most = -1;
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
        const QStringList &cells = sheet.rows[r].cells;
        qsizetype units = 0;
        for (const int column : t.columns())
            units += column < cells.size() ? cells.at(column).size() : 0;
        // A strict comparison keeps the first of several rows that tie.
        if (units > most) {
            most = units;
            longest = r;
        }
    }
    // The row is filled through t.columns(), which maps the template's field indices to the
    // sheet's cells.
    return t.fill(sheet.rows[longest].cells, t.columns());
}

QStringList PersonalPreview(const QString &text, const SheetFields &sheet, int count)
{
    const MessageTemplate t = MessageTemplate::parse(text, sheet.names);
    QStringList out;
    // Stops at count texts or at the sheet's end; a count of 0 or less gives an empty list.
    for (size_t r = 0; r < sheet.rows.size() && out.size() < count; ++r)
        out << sheet.rows[r].number + QStringLiteral(": ") + t.fill(sheet.rows[r].cells, t.columns());
    return out;
}
