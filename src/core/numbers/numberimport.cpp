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

namespace {

// A skipped cell's text as the log shows it: one line, not too long.
QString shownText(const QString &text)
{
    constexpr qsizetype kShown = 40;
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
    if (total > named.size())
        out << QStringLiteral("另有%1行非号码没有导入(未逐行列出)").arg(total - named.size());
    return out;
}

QStringList NumberImport::logLines() const
{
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
