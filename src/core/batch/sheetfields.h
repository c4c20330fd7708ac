#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The columns of an imported sheet with a header row, kept with the numbers
// taken from it: the header texts and, for each number, its row's cells as
// the import reads them (a whole number cell as its digits). Personalised
// texts are filled from them.
struct SheetFields
{
    struct Row
    {
        QString number;        // the number cell, trimmed, as it went into the list
        qsizetype sheetRow = 0; // the row in the sheet, from 1 (the header is row 1)
        QStringList cells;     // the row's cells, trimmed, one for each name
    };
    QStringList names; // the header row's texts, trimmed (empty for a column without one)
    std::vector<Row> rows;

    [[nodiscard]] bool isEmpty() const { return names.isEmpty() || rows.empty(); }
};
