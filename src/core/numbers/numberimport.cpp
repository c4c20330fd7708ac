#include "numberimport.h"

#include "numberfile.h"

#include <QFileInfo>

QString NumberImport::logLine() const
{
    QString where = QStringLiteral("第%1列").arg(column + 1);
    if (!header.isEmpty())
        where += u'"' + header + u'"';
    return QStringLiteral("导入号码: %1个 (%2, %3, 跳过%4行空行或非号码)")
        .arg(numbers.size())
        .arg(fileName, where)
        .arg(skippedRows);
}

NumberImport FailedImport(const QString &fileName, const QString &reason)
{
    NumberImport out;
    out.fileName = fileName;
    out.error = QStringLiteral("无法导入号码文件 %1: %2").arg(fileName, reason);
    return out;
}

NumberImport ImportFromSheet(const NumberSheet &sheet, int column, const QString &fileName)
{
    SheetNumbers taken = TakeNumbers(sheet, column);
    if (taken.numbers.isEmpty())
        return FailedImport(fileName, QStringLiteral("第%1列中没有号码").arg(column + 1));
    NumberImport out;
    out.ok = true;
    out.fileName = fileName;
    out.numbers = std::move(taken.numbers);
    out.column = taken.column;
    out.header = taken.header;
    out.skippedRows = taken.skippedRows;
    return out;
}

NumberImport ImportNumberFile(const QString &path, const QString &column)
{
    const QString fileName = QFileInfo(path).fileName();
    const NumberFileResult file = ReadNumberFile(path);
    if (!file.ok)
        return FailedImport(fileName, file.error);
    const ColumnPick pick = PickNumberColumn(file.sheet, column);
    if (!pick.ok)
        return FailedImport(fileName, pick.error);
    return ImportFromSheet(file.sheet, pick.column, fileName);
}
