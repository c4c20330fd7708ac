#pragma once

#include "numbersheet.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Reading a file of phone numbers into a NumberSheet, whatever its kind:
//   .csv, .tsv  text (see DecodeTextFile) in cells separated by commas or
//               tabs (the one found on most of the first lines), or by
//               semicolons when no line holds either and not every line is
//               numbers; CSV quotes honoured;
//   any other   text, one column of lines: ";" joins numbers on a line, as
//               in the number box, and never separates columns;
//   .xlsx, .ods the first worksheet, through liborcus;
//   .xls        the first worksheet, through FreeXL.
// The kind comes from the file's first bytes where they tell (a zip or an OLE
// compound file), else from the name's ending. Workbooks and large CSV files
// are read in the sheet reader, a process of its own (see sheetreader.h).
// Safe on any thread.
struct NumberFileResult
{
    bool ok = false;
    bool notText = false; // the file's bytes are no text (error says so too)
    QString error;        // the reason, in the operator's words, when ok is false
    NumberSheet sheet;
};

// The reason given for a file whose extent is out of all proportion to its
// size, or that is damaged so that it seems so.
inline const QString kDamagedOrTooBig = QStringLiteral("文件已损坏或过大");

[[nodiscard]] NumberFileResult ReadNumberFile(const QString &path);

// How a text file holds its numbers: lines (one column), or a table.
enum class NumberTextLayout { Lines, Table };

// The layout a file's name asks for: Table for .csv and .tsv.
[[nodiscard]] NumberTextLayout NumberTextLayoutOf(const QString &path);

// The text reader on bytes in memory (for tests and for text that does not
// come from a file).
[[nodiscard]] NumberFileResult ReadNumberText(QByteArrayView bytes, NumberTextLayout layout);
// The same on text already decoded.
[[nodiscard]] NumberFileResult ReadNumberTextOf(QString text, NumberTextLayout layout);

// A workbook by its first bytes (zip or OLE compound file) or its name's
// ending (.xlsx, .ods, .xls): what ReadNumberFile reads as a spreadsheet.
[[nodiscard]] bool IsSpreadsheetFile(const QString &path);

// The name patterns of an open-file dialog: "*.txt *.csv *.xlsx *.ods *.xls".
[[nodiscard]] QStringList NumberFilePatterns();
