// libFuzzer harness: the readers of numbers files as the sheet reader runs
// them: the zip package check and its mending, the .xlsx and .ods readers
// (liborcus behind them), and the text reader. The first byte picks the
// reader, the rest is the file. FreeXL (.xls) is left out: its faults on
// hostile files are known and kept in the sheet reader's process.

#include "numbers/numberfile.h"
#include "numbers/spreadsheetfile.h"
#include "numbers/workbookpackage.h"

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[0] % 3;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (choice == 2) {
        (void)ReadNumberText(QByteArrayView(bytes.data(), qsizetype(bytes.size())), NumberTextLayout::Table);
        (void)ReadNumberText(QByteArrayView(bytes.data(), qsizetype(bytes.size())), NumberTextLayout::Lines);
        return 0;
    }
    WorkbookPackage package;
    if (package.open(bytes) && package.mend() && package.changed())
        (void)package.bytes();
    // The readers take a file, as in the sheet reader.
    static const QString path = QStringLiteral("/tmp/fuzz_sheetreaders.%1").arg(::getpid());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes.data(), qint64(bytes.size()));
    file.close();
    (void)ReadSpreadsheetFile(path, choice == 0 ? SpreadsheetKind::Xlsx : SpreadsheetKind::Ods);
    return 0;
}
