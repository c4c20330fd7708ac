#pragma once

#include "numbersheet.h"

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

    // The line for the log: "导入号码: 12345个 (客户名单.xlsx, 第2列"手机", 跳过3行空行或非号码)".
    [[nodiscard]] QString logLine() const;
};

// Reads path and takes the column named by column (see PickNumberColumn:
// empty for the first qualifying one, "2" for the second column, or a header
// text).
[[nodiscard]] NumberImport ImportNumberFile(const QString &path, const QString &column = {});

// The same from a sheet already read: takes the given column (from 0).
[[nodiscard]] NumberImport ImportFromSheet(const NumberSheet &sheet, int column, const QString &fileName);

// The failure of a file that could not be read or held no numbers.
[[nodiscard]] NumberImport FailedImport(const QString &fileName, const QString &reason);
