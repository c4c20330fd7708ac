#pragma once

#include "numberfile.h"

#include <QString>

// The spreadsheet readers behind ReadNumberFile; each reads the first worksheet.
enum class SpreadsheetKind { Xlsx, Ods, Xls };

[[nodiscard]] NumberFileResult ReadSpreadsheetFile(const QString &path, SpreadsheetKind kind);
