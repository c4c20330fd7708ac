#include "numberfile.h"

#include "platform/textinput.h"
#include "sheetreader.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <optional>

namespace {

// How much of a text file tells its separator.
constexpr int kSampleLines = 200;

// The separator found on most of the first lines: tab or comma (tab when as
// many lines hold both), else semicolon, else none.
QChar findSeparator(QStringView text)
{
    constexpr std::array<char16_t, 3> candidates{u'\t', u',', u';'};
    std::array<int, 3> lines{};
    int sampled = 0;
    for (QStringView line : text.tokenize(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        for (size_t k = 0; k < candidates.size(); ++k)
            if (line.contains(QChar(candidates[k])))
                ++lines[k];
        if (++sampled >= kSampleLines)
            break;
    }
    // A semicolon separates only where neither a tab nor a comma does.
    if (lines[0] > 0 || lines[1] > 0)
        return QChar(lines[1] > lines[0] ? candidates[1] : candidates[0]);
    return lines[2] > 0 ? QChar(candidates[2]) : QChar();
}

// Cuts text into rows and cells: RFC 4180 quotes (a quoted cell may hold the
// separator, line breaks and doubled quotes).
bool splitCells(QStringView text, QChar separator, NumberSheet &sheet)
{
    const bool quotes = text.contains(u'"');
    qsizetype row = 0;
    int col = 0;
    QString cell;
    bool tooWide = false;
    auto put = [&](QString value) {
        if (!sheet.setCell(row, col, ExponentTextToDigits(value)))
            tooWide = true;
    };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!quotes) {
            // The quick way: no quote anywhere in the file.
            qsizetype end = i;
            while (end < n && text[end] != separator && text[end] != u'\n')
                ++end;
            put(text.mid(i, end - i).toString());
            if (end < n && text[end] == separator) {
                ++col;
            } else {
                ++row;
                col = 0;
            }
            i = end + 1;
            continue;
        }
        // A cell that may be quoted.
        cell.clear();
        qsizetype j = i;
        while (j < n && (text[j] == u' '))
            ++j;
        if (j < n && text[j] == u'"') {
            ++j;
            while (j < n) {
                if (text[j] == u'"') {
                    if (j + 1 < n && text[j + 1] == u'"') {
                        cell += u'"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                cell += text[j++];
            }
            // Whatever follows the closing quote up to the separator belongs to the cell.
            while (j < n && text[j] != separator && text[j] != u'\n')
                cell += text[j++];
        } else {
            j = i;
            while (j < n && text[j] != separator && text[j] != u'\n')
                cell += text[j++];
        }
        put(cell);
        if (j < n && text[j] == separator) {
            ++col;
        } else {
            ++row;
            col = 0;
        }
        i = j + 1;
    }
    // Every line ended a row (the last one also without a line break).
    sheet.rowCount = std::max(sheet.rowCount, row);
    return !tooWide;
}

// One column of lines, as they are (a text file of numbers, one a line or
// several joined by ";").
void oneColumn(QStringView text, NumberSheet &sheet)
{
    NumberSheet::Column lines;
    const qsizetype lineCount = text.count(u'\n') + 1;
    lines.rows.reserve(size_t(lineCount));
    lines.texts.reserve(lineCount);
    qsizetype start = 0;
    qsizetype row = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = n;
        if (end > start) {
            lines.rows.push_back(row);
            lines.texts.append(ExponentTextToDigits(text.mid(start, end - start).toString()));
        }
        ++row;
        start = end + 1;
    }
    sheet.rowCount = row;
    sheet.columns.clear();
    sheet.columns.push_back(std::move(lines));
}

// Every ";"-separated piece of every line looks like a number: the lines
// are the number box's own form and stay whole.
bool numberLines(QStringView text)
{
    int sampled = 0;
    for (QStringView line : text.tokenize(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        if (!LooksLikePhoneNumber(line))
            return false;
        if (++sampled >= kSampleLines)
            break;
    }
    return true;
}

bool startsWith(QByteArrayView bytes, QByteArrayView magic)
{
    return bytes.size() >= magic.size() && bytes.first(magic.size()) == magic;
}

// The first bytes of a zip container (.xlsx, .ods) and of an OLE compound
// file (.xls, or an enciphered .xlsx).
constexpr char kZipHead[] = "PK\x03\x04";
constexpr char kOleHead[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

bool isSpreadsheetSuffix(const QString &suffix)
{
    return suffix == u"xlsx" || suffix == u"ods" || suffix == u"xls";
}

} // namespace

NumberTextLayout NumberTextLayoutOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"csv" || suffix == u"tsv" ? NumberTextLayout::Table : NumberTextLayout::Lines;
}

namespace {

NumberFileResult ReadDecodedText(std::optional<QString> decoded, NumberTextLayout layout)
{
    NumberFileResult out;
    if (!decoded) {
        out.notText = true;
        out.error = QStringLiteral("不是文本文件");
        return out;
    }
    return ReadNumberTextOf(std::move(*decoded), layout);
}

} // namespace

NumberFileResult ReadNumberText(QByteArrayView bytes, NumberTextLayout layout)
{
    return ReadDecodedText(DecodeTextFile(bytes), layout);
}

NumberFileResult ReadNumberTextOf(QString text, NumberTextLayout layout)
{
    NumberFileResult out;
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    const QChar separator = layout == NumberTextLayout::Table ? findSeparator(text) : QChar();
    if (separator.isNull() || (separator == u';' && numberLines(text))) {
        oneColumn(text, out.sheet);
    } else if (!splitCells(text, separator, out.sheet)) {
        out.error = kDamagedOrTooBig;
        return out;
    }
    out.ok = true;
    return out;
}

NumberFileResult ReadNumberFile(const QString &path)
{
    NumberFileResult out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("文件无法打开 (%1)").arg(file.errorString());
        return out;
    }
    const QByteArray head = file.peek(8);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Zip: an Office Open XML or an OpenDocument workbook.
    if (startsWith(head, kZipHead)) {
        file.close();
        return ReadInSheetReader(path, suffix == u"ods" ? SheetReaderJob::Ods : SheetReaderJob::Xlsx);
    }
    // OLE compound file: a BIFF workbook (.xls), or an Office Open XML
    // workbook enciphered with a password, which is kept in such a file.
    if (startsWith(head, kOleHead)) {
        const QByteArray all = file.readAll();
        file.close();
        // The name of the stream that holds the cipher's parameters, as the
        // compound file's directory spells it (UTF-16LE).
        QByteArray encryptionInfo;
        for (char c : QByteArrayView("EncryptionInfo"))
            encryptionInfo.append(c).append('\0');
        if (all.contains(encryptionInfo)) {
            out.error = QStringLiteral("文件受密码保护, 请在电子表格程序中去掉密码后再导入");
            return out;
        }
        return ReadInSheetReader(path, SheetReaderJob::Xls);
    }
    if (isSpreadsheetSuffix(suffix)) {
        file.close();
        return ReadInSheetReader(path, suffix == u"xls"   ? SheetReaderJob::Xls
                                       : suffix == u"ods" ? SheetReaderJob::Ods
                                                          : SheetReaderJob::Xlsx);
    }
    // A large table: cut into cells in the sheet reader, under its limits.
    if (NumberTextLayoutOf(path) == NumberTextLayout::Table && file.size() >= kSheetReaderCsvSize) {
        file.close();
        return ReadInSheetReader(path, SheetReaderJob::Csv);
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        out.error = QStringLiteral("文件无法读取 (%1)").arg(file.errorString());
        return out;
    }
    std::optional<QString> decoded = DecodeTextFile(bytes);
    // The text alone while the list is cut out of it: a file of a million
    // numbers is 12 MB less at the peak.
    bytes.clear();
    return ReadDecodedText(std::move(decoded), NumberTextLayoutOf(path));
}

bool IsSpreadsheetFile(const QString &path)
{
    if (isSpreadsheetSuffix(QFileInfo(path).suffix().toLower()))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    return startsWith(head, kZipHead) || startsWith(head, kOleHead);
}

QStringList NumberFilePatterns()
{
    return {QStringLiteral("*.txt"), QStringLiteral("*.csv"), QStringLiteral("*.xlsx"), QStringLiteral("*.ods"),
            QStringLiteral("*.xls")};
}
