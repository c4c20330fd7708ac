#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// What may stand between the digits of a phone number as people write it:
// blanks, dashes, dots, brackets, their full-width forms.
[[nodiscard]] bool IsNumberSeparator(char16_t c);

// The cells of a numbers file as text, column by column: a text file's lines
// cut at its separator, or the first worksheet of a spreadsheet. Numbers
// stored as spreadsheet numbers are already their digits here. Only the cells
// that hold text are kept, so memory follows the cells present, never the
// sheet's extent.
struct NumberSheet
{
    struct Column
    {
        std::vector<qsizetype> rows; // ascending, from 0
        QStringList texts;           // texts[i] is the cell of row rows[i], never empty
    };
    std::vector<Column> columns;
    qsizetype rowCount = 0; // rows of the sheet, blank ones within it included

    // Columns a sheet may have: as many as a spreadsheet program allows.
    static constexpr int kMaxColumns = 16384;

    // The cell's text, empty where no cell is.
    [[nodiscard]] QString cell(qsizetype row, int column) const;
    [[nodiscard]] int columnCount() const { return int(columns.size()); }
    // Puts text into a cell (empty text is no cell); cells come quickest in
    // row order. A column at or past kMaxColumns is not taken (false).
    bool setCell(qsizetype row, int column, QString text);
};

// A column where most non-empty cells hold phone numbers.
struct NumberColumn
{
    int index = 0;           // from 0
    QString header;          // the first row's text when it is not a number (the header row), else empty
    QStringList firstValues; // the first few numbers of the column, for the operator to compare
    qsizetype numbers = 0;   // cells that look like phone numbers
};

// Whether a cell looks like a phone number (or several joined by ";"): after
// spaces, dashes, dots and brackets are left out and full-width digits read
// as ASCII, an optional "+" and 5 to 20 digits. Cheap: used to find the
// column, not to check the number (that is NumberChecker's work).
[[nodiscard]] bool LooksLikePhoneNumber(QStringView cell);

// The columns where most non-empty cells look like phone numbers, in column order.
[[nodiscard]] QList<NumberColumn> QualifyingColumns(const NumberSheet &sheet);

struct ColumnPick
{
    bool ok = false;
    int column = -1; // from 0
    QString error;   // why no column could be taken (in the operator's words)
};

// The column a caller asks for: empty wanted means the first qualifying
// column; a whole number n means the n-th column (from 1); any other text
// the column whose header row holds that text (trimmed, without regard to
// case).
[[nodiscard]] ColumnPick PickNumberColumn(const NumberSheet &sheet, const QString &wanted);

// A cell left out of an import, for the log: its row (from 0) and text.
struct SkippedCell
{
    qsizetype row = 0;
    QString text;
};

// The numbers of one column in row order, each cell trimmed. The header row
// and cells that are empty or do not look like phone numbers are skipped and
// counted; the first kNamedSkips of those that hold text are kept by name.
struct SheetNumbers
{
    static constexpr int kNamedSkips = 20;
    QStringList numbers;
    int column = 0;            // from 0
    QString header;            // the header row's text of the column, or empty
    qsizetype skippedRows = 0; // rows skipped: the header, empty cells, cells that are no numbers
    qsizetype skippedText = 0; // of those, the ones that hold text
    QList<SkippedCell> named;  // the first kNamedSkips of those
};
[[nodiscard]] SheetNumbers TakeNumbers(const NumberSheet &sheet, int column);

// The text of a number stored in a spreadsheet: a whole number as its digits
// (13912345678, never "1.39123456780E10" or "13912345678.0"), any other
// number in its shortest form.
[[nodiscard]] QString NumberCellText(double value);

// The text of a spreadsheet number shown as a date (days since 1899-12-30,
// the fraction the time of day): "日期 2023-03-15", which never looks like
// a phone number.
[[nodiscard]] QString DateCellText(double serial);

// A cell of a text file in exponent form that gives every digit
// ("1.39123456780E10", "1.3912345678E+10") as its digits ("13912345678");
// any other text unchanged. A form that lost digits ("1.39123E+10") stays as
// it is, so that no wrong number comes out of it.
[[nodiscard]] QString ExponentTextToDigits(const QString &text);
