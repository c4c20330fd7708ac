/*
 * Holds a sparse sheet of cell texts and the cheap tests that find and take a column of phone
 * numbers from it. setCell keeps each column's rows ascending with their texts beside them, so
 * cell can binary-search. QualifyingColumns and TakeNumbers both walk a column's stored cells and
 * judge each with LooksLikePhoneNumber, which splits on ";" and hands each piece to looksLikeOne.
 * PickNumberColumn turns an operator's choice into a column index and falls back to the first
 * qualifying column. The last three functions turn spreadsheet values and exponent text into
 * digits before cells reach the sheet.
 */
#include "numbersheet.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace {

// A column qualifies when more than half of its non-empty cells look like numbers.
bool qualifies(qsizetype numbers, qsizetype nonEmpty)
{
    // Strictly more than half: 3 numbers among 5 non-empty cells qualify (6 > 5), but 2 among 4 do
    // not (4 > 4 fails). A column with no number never qualifies, even when it is empty.
    return numbers > 0 && numbers * 2 > nonEmpty;
}

// How many numbers QualifyingColumns keeps in firstValues.
constexpr int kFirstValues = 3;

// One number without ";" may hold ASCII or full-width digits, at most one "+" placed before the
// first digit, and separators anywhere. "+86 139-1234-5678" passes with 13 digits; "12+345" fails
// because its "+" follows a digit, and any letter fails at once.
bool looksLikeOne(QStringView piece)
{
    int digits = 0;
    bool seenPlus = false;
    for (QChar ch : piece) {
        const char16_t c = ch.unicode();
        if ((c >= u'0' && c <= u'9') || (c >= u'\uff10' && c <= u'\uff19'))
            ++digits;
        else if ((c == u'+' || c == u'\uff0b') && digits == 0 && !seenPlus)
            seenPlus = true;
        else if (!IsNumberSeparator(c))
            return false;
    }
    // Only digits count toward the length, not separators: "12-34" has 4 digits and fails.
    return digits >= 5 && digits <= 20;
}

} // namespace

bool IsNumberSeparator(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'-':
    case u'.':
    case u'(':
    case u')':
    case u'\u3000': // ideographic space
    case u'\u00a0': // no-break space
    case u'\uff08': // full-width brackets
    case u'\uff09':
    case u'\uff0d': // full-width hyphen-minus
    case u'\uff0e': // full-width full stop
    case u'\u2010': // hyphens and dashes
    case u'\u2011':
    case u'\u2012':
    case u'\u2013':
    case u'\u2014':
        return true;
    default:
        return false;
    }
}

// Binary search works because setCell keeps rows ascending. A column out of range or a row with no
// stored text gives an empty string.
QString NumberSheet::cell(qsizetype row, int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    const Column &c = columns[size_t(column)];
    const auto it = std::lower_bound(c.rows.begin(), c.rows.end(), row);
    return it != c.rows.end() && *it == row ? c.texts.at(it - c.rows.begin()) : QString();
}

bool NumberSheet::setCell(qsizetype row, int column, QString text)
{
    if (column < 0 || row < 0 || column >= kMaxColumns)
        return false;
    // rowCount grows even for empty text, so a blank row after the last filled one still counts in
    // TakeNumbers' skippedRows.
    rowCount = std::max(rowCount, row + 1);
    if (text.isEmpty())
        return true;
    if (column >= columnCount())
        columns.resize(size_t(column) + 1);
    Column &c = columns[size_t(column)];
    // Fast path for cells that arrive in row order: appending keeps rows ascending with no search.
    if (c.rows.empty() || c.rows.back() < row) {
        c.rows.push_back(row);
        c.texts.append(std::move(text));
        return true;
    }
    // Here rows is non-empty and its last row is at least row, so lower_bound always lands on an
    // element and *it below may be read.
    const auto it = std::lower_bound(c.rows.begin(), c.rows.end(), row);
    const qsizetype at = it - c.rows.begin();
    // Setting a cell twice replaces its text. Otherwise rows and texts take the new entry at the
    // same position, so texts[i] stays the cell of rows[i].
    if (*it == row) {
        c.texts[at] = std::move(text);
    } else {
        c.rows.insert(it, row);
        c.texts.insert(at, std::move(text));
    }
    return true;
}

bool LooksLikePhoneNumber(QStringView cell)
{
    cell = cell.trimmed();
    if (cell.isEmpty())
        return false;
    // A cell without ";" is one number. With ";", every non-blank piece must look like one, and a
    // cell of only ";" and blanks ("; ;") has no piece and fails.
    if (!cell.contains(u';'))
        return looksLikeOne(cell);
    bool any = false;
    for (QStringView piece : cell.tokenize(u';')) {
        if (piece.trimmed().isEmpty())
            continue;
        if (!looksLikeOne(piece))
            return false;
        any = true;
    }
    return any;
}

QList<NumberColumn> QualifyingColumns(const NumberSheet &sheet)
{
    QList<NumberColumn> out;
    for (int c = 0; c < sheet.columnCount(); ++c) {
        const NumberSheet::Column &cells = sheet.columns[size_t(c)];
        NumberColumn column;
        column.index = c;
        qsizetype nonEmpty = 0;
        for (qsizetype i = 0; i < cells.texts.size(); ++i) {
            const QString &text = cells.texts.at(i);
            if (text.trimmed().isEmpty())
                continue;
            // Numbers count wherever they stand, row 0 included. Only the first kFirstValues of
            // them are kept as samples.
            if (LooksLikePhoneNumber(text)) {
                ++nonEmpty;
                ++column.numbers;
                if (column.firstValues.size() < kFirstValues)
                    column.firstValues << text.trimmed();
            } else if (cells.rows[size_t(i)] == 0) {
                // A row-0 text that is no number is taken as the header and counts neither way, so
                // a header does not pull the column under half.
                column.header = text.trimmed(); // the header row does not count
            } else {
                ++nonEmpty;
            }
        }
        // The only column of a sheet is taken when it holds any number (a
        // list of numbers among notes, each left out by name).
        if (qualifies(column.numbers, nonEmpty) || (sheet.columnCount() == 1 && column.numbers > 0))
            out << column;
    }
    return out;
}

ColumnPick PickNumberColumn(const NumberSheet &sheet, const QString &wanted)
{
    ColumnPick pick;
    const QString name = wanted.trimmed();
    if (name.isEmpty()) {
        const QList<NumberColumn> columns = QualifyingColumns(sheet);
        if (columns.isEmpty()) {
            pick.error = QStringLiteral("文件中没有号码列");
            return pick;
        }
        pick.ok = true;
        pick.column = columns.first().index;
        return pick;
    }
    // Numeric text is tried as a position before any header is compared: "3" gives index 2, while
    // "0" or a number past the last column gives an error.
    bool isNumber = false;
    const int n = name.toInt(&isNumber);
    if (isNumber) {
        if (n < 1 || n > sheet.columnCount()) {
            pick.error = QStringLiteral("文件中没有第%1列").arg(name);
            return pick;
        }
        pick.ok = true;
        pick.column = n - 1;
        return pick;
    }
    // Names are compared only against row 0, trimmed and without regard to case; the first
    // matching column wins.
    for (int c = 0; c < sheet.columnCount(); ++c) {
        if (sheet.cell(0, c).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            pick.ok = true;
            pick.column = c;
            return pick;
        }
    }
    pick.error = QStringLiteral("文件中没有标题为\"%1\"的列").arg(name);
    return pick;
}

SheetNumbers TakeNumbers(const NumberSheet &sheet, int column)
{
    SheetNumbers out;
    out.column = column;
    // An unknown column yields no numbers and reports every row as skipped.
    if (column < 0 || column >= sheet.columnCount()) {
        out.skippedRows = sheet.rowCount;
        return out;
    }
    const NumberSheet::Column &cells = sheet.columns[size_t(column)];
    out.numbers.reserve(cells.texts.size());
    for (qsizetype i = 0; i < cells.texts.size(); ++i) {
        const QString &text = cells.texts.at(i);
        if (LooksLikePhoneNumber(text)) {
            // A cell with several numbers joined by ";" is kept as one entry, trimmed; the numbers
            // are not split here.
            out.numbers << text.trimmed();
            continue;
        }
        const qsizetype row = cells.rows[size_t(i)];
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            continue;
        // A first row without a digit is the header.
        if (row == 0 && std::none_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isDigit(); }))
            out.header = trimmed;
        // A row-0 cell with digits that is no number is not taken as the header but is still
        // skipped. Every skipped text, the header included, counts in skippedText, and the first
        // kNamedSkips are kept by name.
        if (out.named.size() < SheetNumbers::kNamedSkips)
            out.named.append({row, trimmed});
        ++out.skippedText;
    }
    // Every row without a number in the column is skipped: blank ones too.
    out.skippedRows = sheet.rowCount - out.numbers.size();
    // skippedRows is rowCount minus the cells kept, so 100 rows with 97 number cells give 3,
    // whether the other rows were blank or held text.
    return out;
}

QString NumberCellText(double value)
{
    // 1e18 stays below the qint64 limit of about 9.2e18, so the cast cannot overflow.
    // 13912345678.0 becomes "13912345678"; 0.5 or 1e20 takes the 'g' form with 15 significant
    // digits.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e18)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

QString DateCellText(double serial)
{
    // floor drops the time of day. NaN, infinity and serials of 3 million days or more in size
    // give an invalid date, and then the serial is printed as a number after the same prefix.
    const QDate day = std::isfinite(serial) && std::fabs(serial) < 3e6
                          ? QDate(1899, 12, 30).addDays(qint64(std::floor(serial)))
                          : QDate();
    return QStringLiteral("日期 ") + (day.isValid() ? day.toString(Qt::ISODate) : QString::number(serial));
}

QString ExponentTextToDigits(const QString &text)
{
    const QStringView t = QStringView(text).trimmed();
    // d.dddE[+]nn
    const qsizetype e = t.indexOf(u'E', 0, Qt::CaseInsensitive);
    // e < 3 demands at least "d.d" before the E, and the first digit must be 1 to 9.
    if (e < 3 || t.at(1) != u'.' || !t.at(0).isDigit() || t.at(0) == u'0')
        return text;
    QStringView exponent = t.mid(e + 1);
    if (exponent.startsWith(u'+'))
        exponent = exponent.mid(1);
    bool ok = false;
    const int n = exponent.toInt(&ok);
    // The first exponent character must be a digit, so "-5", a leading space or an empty exponent
    // all leave the text unchanged. Only exponents from 1 to 20 are turned into digits.
    if (!ok || n < 1 || n > 20 || exponent.isEmpty() || !exponent.at(0).isDigit())
        return text;
    const QStringView fraction = t.mid(2, e - 2);
    for (QChar c : fraction)
        if (!c.isDigit())
            return text;
    if (fraction.size() < n)
        return text; // digits were lost
    for (qsizetype i = n; i < fraction.size(); ++i)
        if (fraction.at(i) != u'0')
            return text; // not a whole number
    // For "1.39123456780E10" the fraction is "39123456780" (11 digits) and n = 10. The one extra
    // digit is "0", so the result is "1" + "3912345678" = "13912345678".
    return t.first(1).toString() + fraction.first(n).toString();
}
