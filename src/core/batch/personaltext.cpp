#include "personaltext.h"

#include "messagetext.h"

#include <QHash>

namespace {

// The longest column name a placeholder may hold; longer "{...}" is text.
constexpr qsizetype kMaxPlaceholder = 64;
// Rows named by the refusal of empty cells; the rest are counted.
constexpr int kNamedEmptyCells = 5;

// The end of the placeholder that opens at text[open] ("{"), or -1: a "}"
// before any other "{", line break or quote, with something between.
qsizetype placeholderEnd(QStringView text, qsizetype open)
{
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
    const QStringView wanted = name.trimmed();
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < names.size(); ++i)
        if (QStringView(names.at(i)).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A cell as the content of a JSON string.
void appendJsonEscaped(QString &out, const QString &value)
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

} // namespace

MessageTemplate MessageTemplate::parse(const QString &text, const QStringList &names, bool jsonValues)
{
    MessageTemplate t;
    t.m_json = jsonValues;
    QString unknown;
    QString literal;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype end = text[i] == u'{' ? placeholderEnd(text, i) : -1;
        if (end < 0) {
            literal += text[i];
            continue;
        }
        const QStringView name = QStringView(text).sliced(i + 1, end - i - 1);
        const int column = columnNamed(names, name);
        if (column < 0) {
            if (unknown.isEmpty())
                unknown = text.mid(i, end - i + 1);
            literal += QStringView(text).sliced(i, end - i + 1);
        } else {
            qsizetype field = t.m_columns.indexOf(column);
            if (field < 0) {
                field = t.m_columns.size();
                t.m_columns << column;
                t.m_fields << names.at(column).trimmed();
            }
            if (!literal.isEmpty())
                t.m_segments.push_back({std::move(literal), -1});
            literal.clear();
            t.m_segments.push_back({{}, int(field)});
        }
        i = end;
    }
    if (!literal.isEmpty())
        t.m_segments.push_back({std::move(literal), -1});
    if (t.personalised() && !unknown.isEmpty())
        t.m_error = QStringLiteral("短信内容中的%1不是号码表中的列名").arg(unknown);
    return t;
}

QString MessageTemplate::fill(const QStringList &values) const
{
    QString out;
    qsizetype size = 0;
    for (const Segment &s : m_segments)
        size += s.field < 0 ? s.literal.size() : s.field < values.size() ? values.at(s.field).size() : 0;
    out.reserve(size);
    for (const Segment &s : m_segments) {
        if (s.field < 0)
            out += s.literal;
        else if (s.field < values.size() && m_json)
            appendJsonEscaped(out, values.at(s.field));
        else if (s.field < values.size())
            out += values.at(s.field);
    }
    return out;
}

PersonalCheck CheckPersonalTexts(const QString &text, const QStringList &lines, const SheetFields &fields,
                                 bool jsonValues)
{
    PersonalCheck check;
    const MessageTemplate t = MessageTemplate::parse(text, fields.names, jsonValues);
    if (!t.personalised())
        return check;
    check.personalised = true;
    if (!t.error().isEmpty()) {
        check.error = t.error();
        return check;
    }
    // Each number of a row (several when its cell joined them by ";") leads
    // to the rows that hold it, in their order.
    QHash<QString, std::vector<qsizetype>> rowsOf;
    rowsOf.reserve(qsizetype(fields.rows.size()));
    for (qsizetype r = 0; r < qsizetype(fields.rows.size()); ++r)
        for (const QStringView piece : QStringView(fields.rows[size_t(r)].number).split(u';'))
            if (const QStringView number = piece.trimmed(); !number.isEmpty())
                rowsOf[number.toString()].push_back(r);
    QHash<QString, size_t> used;

    check.values.fields = t.fields();
    check.values.values.resize(size_t(lines.size()));
    QStringList empty;
    qsizetype emptyCount = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString number = lines.at(i).trimmed();
        if (number.isEmpty())
            continue;
        const auto found = rowsOf.constFind(number);
        if (found == rowsOf.cend()) {
            check.error = QStringLiteral("第%1行的号码%2不在导入的号码表中,无法填写短信内容").arg(i + 1).arg(number);
            check.values = {};
            return check;
        }
        size_t &k = used[number];
        const SheetFields::Row &row = fields.rows[size_t(found->at(std::min(k, found->size() - 1)))];
        ++k;
        QStringList values;
        values.reserve(t.columns().size());
        for (int f = 0; f < t.columns().size(); ++f) {
            const int column = t.columns().at(f);
            QString cell = column < row.cells.size() ? row.cells.at(column) : QString();
            if (cell.isEmpty()) {
                if (++emptyCount <= kNamedEmptyCells)
                    empty << QStringLiteral("第%1行的“%2”为空").arg(row.sheetRow).arg(t.fields().at(f));
            }
            values << std::move(cell);
        }
        check.values.values[size_t(i)] = std::move(values);
    }
    if (emptyCount > 0) {
        check.emptyCells = empty.join(u',');
        if (emptyCount > empty.size())
            check.emptyCells += QStringLiteral(",共%1处为空").arg(emptyCount);
    }
    return check;
}

PersonalTexts::PersonalTexts(const QString &text, PersonalValues values, bool jsonValues)
    : m_values(std::move(values))
{
    QStringList names = m_values.fields;
    m_template = MessageTemplate::parse(text, names, jsonValues);
}

QString PersonalTexts::text(qsizetype line) const
{
    static const QStringList none;
    const bool has = line >= 0 && size_t(line) < m_values.values.size();
    return m_template.fill(has ? m_values.values[size_t(line)] : none);
}

LongestText LongestPersonalText(const PersonalTexts &texts, qsizetype lineCount)
{
    LongestText longest;
    for (qsizetype i = 0; i < lineCount; ++i)
        longest.units = std::max(longest.units, MessageUnitCount(texts.text(i)));
    longest.pieces = int((longest.units + kModemPieceUnits - 1) / kModemPieceUnits);
    return longest;
}
