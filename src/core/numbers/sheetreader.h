#pragma once

#include "numberfile.h"

#include <QString>

class QIODevice;

// Workbooks (.xlsx, .ods, .xls) and large CSV files are read by the program
// sms-sheet-reader, which lives beside the numbers module, under limits on
// memory (kSheetReaderMemory of address space) and time (kSheetReaderSeconds
// of processor time, and as long again on the clock): a library that
// crashes, hangs or runs out of memory on a hostile file ends that process
// only, and the caller gets a reason in the operator's words.

inline constexpr qint64 kSheetReaderMemory = qint64(1) << 30;
inline constexpr int kSheetReaderSeconds = 60;
// A CSV file from this size on is read by the sheet reader too.
inline constexpr qint64 kSheetReaderCsvSize = qint64(4) << 20;

enum class SheetReaderJob { Xlsx, Ods, Xls, Csv };

// The job's name on the reader's command line ("xlsx", "ods", "xls", "csv")
// and back (Csv for any other name).
[[nodiscard]] QString SheetReaderJobName(SheetReaderJob job);
[[nodiscard]] SheetReaderJob SheetReaderKind(const QString &name);

// Reads path in the sheet reader and waits for it.
[[nodiscard]] NumberFileResult ReadInSheetReader(const QString &path, SheetReaderJob job);

// What the reader does in its own process: the job, read here.
[[nodiscard]] NumberFileResult ReadNumberFileHere(const QString &path, SheetReaderJob job);

// The reader's answer (written to the file the caller names), and its reading back. False
// when the bytes are not a whole answer.
[[nodiscard]] bool WriteSheetReaderResult(QIODevice &out, const NumberFileResult &result);
[[nodiscard]] bool ReadSheetReaderResult(const QByteArray &bytes, NumberFileResult &result);
