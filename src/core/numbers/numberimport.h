#pragma once

#include "batch/sheetfields.h"
#include "numberfile.h"

#include <QString>
#include <QStringList>

// One import of a numbers file, as every front door does it: read the file,
// take a column, collect its numbers. The window reads the file on a worker
// thread (ReadNumberFile) and asks the operator when two columns qualify;
// automatic mode and the command line call ImportNumberFile, which takes the
// first qualifying column or the one the caller names.
struct NumberImport
{
    bool ok = false;
    QString error;    // "无法导入号码文件 <name>: <reason>" when ok is false
    QString fileName; // the file's name without its folder
    QStringList numbers;
    int column = 0; // from 0
    QString header; // header row text of the column, or empty
    qsizetype skippedRows = 0;
    qsizetype skippedText = 0;  // skipped rows that hold text (the others are blank)
    QList<SkippedCell> skipped; // the first of those, by row and text
    // With a header row: the sheet's columns and each number's row, for
    // personalised texts; empty without one.
    SheetFields fields;

    // The line for the log: "导入号码: 12345个 (客户名单.xlsx, 第2列"手机", 跳过3行空行或非号码)".
    [[nodiscard]] QString logLine() const;
    // That line, then one for each named skipped row ("没有导入第5行: 张三"),
    // then how many more were skipped without a name.
    [[nodiscard]] QStringList logLines() const;
};

// What a front door says of a numbers file that holds no text:
// "号码文件<name>不是文本文件".
[[nodiscard]] QString NotTextFileMessage(const QString &fileName);

// The lines skipped from a text of numbers, named for the log as an import
// names them: "没有导入<name>第3行: abc" for the first few, then the rest counted.
[[nodiscard]] QStringList SkippedLines(const QList<SkippedCell> &named, qsizetype total, const QString &where = {});

// Reads path and takes the column named by column (see PickNumberColumn:
// empty for the first qualifying one, "2" for the second column, or a header
// text).
[[nodiscard]] NumberImport ImportNumberFile(const QString &path, const QString &column = {});

// The same from a sheet already read: takes the given column (from 0).
[[nodiscard]] NumberImport ImportFromSheet(const NumberSheet &sheet, int column, const QString &fileName);

// The columns of sheet and the row of each number taken from column, when
// the sheet has a header row (the column's first cell holds its name);
// empty otherwise.
[[nodiscard]] SheetFields FieldsOfSheet(const NumberSheet &sheet, int column);

// A numbers file read for a front door that asks the operator when two or
// more columns qualify: the sheet and its qualifying columns, and the import
// where it is settled without a question (the file failed, no column
// qualifies, only one does, or takeFirst). Safe on any thread.
struct PreparedImport
{
    QString fileName; // without its folder
    NumberFileResult file;
    QList<NumberColumn> columns;
    NumberImport import;

    // The operator picks one of columns, then ImportFromSheet takes it.
    [[nodiscard]] bool needsChoice() const { return !import.ok && import.error.isEmpty(); }
};
[[nodiscard]] PreparedImport PrepareImport(const QString &path, bool takeFirst = false);

// The failure of a file that could not be read or held no numbers.
[[nodiscard]] NumberImport FailedImport(const QString &fileName, const QString &reason);
// The failure of a file ReadNumberFile could not read.
[[nodiscard]] NumberImport FailedRead(const QString &fileName, const NumberFileResult &file);
