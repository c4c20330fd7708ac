/*
 * Turns a numbers file into a NumberImport. ReadNumberFile gives a sheet, a column is picked (by
 * the caller's name, the only qualifying one, or the first), and TakeNumbers takes that column's
 * numbers. FieldsOfSheet keeps the other columns when there is a header row. A failure at any step
 * gives ok false and an error text built by FailedImport or FailedRead. PrepareImport stops before
 * the column choice when two or more columns qualify and takeFirst is false, leaving import with
 * ok false and an empty error, which needsChoice reads as a question for the operator.
 */
#include "numberimport.h"

#include "numberfile.h"

#include <QFileInfo>

QString NumberImport::logLine() const
{
    // Columns are counted from 1 for the operator: column 1 with header 手机 gives 第2列"手机".
    QString where = QStringLiteral("第%1列").arg(column + 1);
    if (!header.isEmpty())
        where += u'"' + header + u'"';
    return QStringLiteral("导入号码: %1个 (%2, %3, 跳过%4行空行或非号码)")
        .arg(numbers.size())
        .arg(fileName, where)
        .arg(skippedRows);
}

namespace {

// A skipped cell's text as the log shows it: one line, not too long.
QString shownText(const QString &text)
{
    constexpr qsizetype kShown = 40;
    // A 100-character cell shows as its first 40 characters plus '…'. Characters below U+0020,
    // such as tabs and line breaks, become blanks.
    QString shown = text.size() > kShown ? text.left(kShown) + u'…' : text;
    for (QChar &c : shown)
        if (c.unicode() < 0x20)
            c = u' ';
    return shown;
}

} // namespace

QStringList SkippedLines(const QList<SkippedCell> &named, qsizetype total, const QString &where)
{
    QStringList out;
    for (const SkippedCell &cell : named)
        out << QStringLiteral("没有导入%1第%2行: %3").arg(where).arg(cell.row + 1).arg(shownText(cell.text));
    // Only the first skipped cells are named and the rest are counted: with 3 named and a total of
    // 10, the last line says 7 more.
    if (total > named.size())
        out << QStringLiteral("另有%1行非号码没有导入(未逐行列出)").arg(total - named.size());
    return out;
}

QStringList NumberImport::logLines() const
{
    // No place is passed, so the lines read "没有导入第5行: …" without a file name.
    return QStringList{logLine()} + SkippedLines(skipped, skippedText);
}

QString NotTextFileMessage(const QString &fileName)
{
    return QStringLiteral("号码文件%1不是文本文件").arg(fileName);
}

NumberImport FailedImport(const QString &fileName, const QString &reason)
{
    NumberImport out;
    out.fileName = fileName;
    out.error = QStringLiteral("无法导入号码文件 %1: %2").arg(fileName, reason);
    return out;
}

NumberImport FailedRead(const QString &fileName, const NumberFileResult &file)
{
    // A file that holds no text gets the front doors' own wording rather than the reader's error.
    if (!file.notText)
        return FailedImport(fileName, file.error);
    NumberImport out;
    out.fileName = fileName;
    out.error = NotTextFileMessage(fileName);
    return out;
}

NumberImport ImportFromSheet(const NumberSheet &sheet, int column, const QString &fileName)
{
    SheetNumbers taken = TakeNumbers(sheet, column);
    // An empty column starts from FailedImport so that error is set, but the fields below are
    // still filled, so the caller still sees the column and its skipped rows.
    NumberImport out = taken.numbers.isEmpty()
                           ? FailedImport(fileName, QStringLiteral("第%1列中没有号码").arg(column + 1))
                           : NumberImport{};
    out.ok = !taken.numbers.isEmpty();
    out.fileName = fileName;
    out.numbers = std::move(taken.numbers);
    out.column = taken.column;
    out.header = taken.header;
    out.skippedRows = taken.skippedRows;
    out.skippedText = taken.skippedText;
    out.skipped = std::move(taken.named);
    if (out.ok && !out.header.isEmpty())
        out.fields = FieldsOfSheet(sheet, column);
    return out;
}

NumberImport ImportNumberFile(const QString &path, const QString &column)
{
    const QString fileName = QFileInfo(path).fileName();
    const NumberFileResult file = ReadNumberFile(path);
    if (!file.ok)
        return FailedRead(fileName, file);
    const ColumnPick pick = PickNumberColumn(file.sheet, column);
    if (!pick.ok)
        return FailedImport(fileName, pick.error);
    return ImportFromSheet(file.sheet, pick.column, fileName);
}

PreparedImport PrepareImport(const QString &path, bool takeFirst)
{
    PreparedImport out;
    out.fileName = QFileInfo(path).fileName();
    out.file = ReadNumberFile(path);
    if (!out.file.ok) {
        out.import = FailedRead(out.fileName, out.file);
        return out;
    }
    out.columns = QualifyingColumns(out.file.sheet);
    // With no qualifying column the import fails. With one column, or with takeFirst, the first
    // column is imported. With two or more and no takeFirst, import stays default for the operator
    // to choose.
    if (out.columns.isEmpty())
        out.import = FailedImport(out.fileName, QStringLiteral("文件中没有号码列"));
    else if (out.columns.size() == 1 || takeFirst)
        out.import = ImportFromSheet(out.file.sheet, out.columns.first().index, out.fileName);
    return out;
}

SheetFields FieldsOfSheet(const NumberSheet &sheet, int column)
{
    SheetFields out;
    if (column < 0 || column >= sheet.columnCount())
        return out;
    const NumberSheet::Column &cells = sheet.columns[size_t(column)];
    // The numbers are taken as TakeNumbers takes them; a header row is one
    // whose cell in the number column is no number.
    if (cells.rows.empty() || cells.rows.front() != 0 || LooksLikePhoneNumber(cells.texts.front()))
        return out;
    // Only columns with a name can be put into a text: the cells kept end
    // at the last of them.
    int width = 0;
    // Header cells 姓名, empty, 手机, empty give a width of 3: the empty second column keeps its place
    // and the fourth is dropped.
    for (int c = 0; c < sheet.columnCount(); ++c)
        if (!sheet.cell(0, c).trimmed().isEmpty())
            width = c + 1;
    for (int c = 0; c < width; ++c)
        out.names << sheet.cell(0, c).trimmed();
    out.rows.reserve(size_t(cells.texts.size()));
    for (qsizetype i = 0; i < cells.texts.size(); ++i) {
        const QString &text = cells.texts.at(i);
        // Only cells that look like numbers get a row, so the header row and non-number rows are
        // passed over.
        if (!LooksLikePhoneNumber(text))
            continue;
        SheetFields::Row row;
        const qsizetype r = cells.rows[size_t(i)];
        row.number = text.trimmed();
        // sheetRow counts from 1, as the sheet is shown to the operator. The number column's cell
        // holds the same trimmed text as number.
        row.sheetRow = r + 1;
        row.cells.reserve(width);
        for (int c = 0; c < width; ++c)
            row.cells << (c == column ? row.number : sheet.cell(r, c).trimmed());
        out.rows.push_back(std::move(row));
    }
    return out;
}
