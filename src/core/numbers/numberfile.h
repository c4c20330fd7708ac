#pragma once

#include "numbersheet.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Reading a file of phone numbers into a NumberSheet, whatever its kind:
//   .txt, .csv  text in UTF-8 (with or without a byte-order mark), UTF-16
//               with a byte-order mark, or GB18030/GBK (taken when the bytes
//               are not UTF-8); cells separated by commas, semicolons or tabs
//               (the one found on most of the first lines), CSV quotes honoured;
//   .xlsx, .ods the first worksheet, through liborcus;
//   .xls        the first worksheet, through FreeXL.
// The kind comes from the file's first bytes where they tell (a zip or an OLE
// compound file), else from the name's ending. Plain C++: safe on any thread.
struct NumberFileResult
{
    bool ok = false;
    QString error; // the reason, in the operator's words, when ok is false
    NumberSheet sheet;
};

[[nodiscard]] NumberFileResult ReadNumberFile(const QString &path);

// The text reader on bytes in memory (for tests and for text that does not
// come from a file).
[[nodiscard]] NumberFileResult ReadNumberText(QByteArrayView bytes);

// A workbook by its first bytes (zip or OLE compound file) or its name's
// ending (.xlsx, .ods, .xls): what ReadNumberFile reads as a spreadsheet.
[[nodiscard]] bool IsSpreadsheetFile(const QString &path);

// The name patterns of an open-file dialog: "*.txt *.csv *.xlsx *.ods *.xls".
[[nodiscard]] QStringList NumberFilePatterns();
