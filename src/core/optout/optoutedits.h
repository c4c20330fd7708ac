#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class NumberChecker;
class OptOutList;
struct NumberImport;

// What the operator does to the opt-out list by hand ("退订名单"): typing or
// pasting numbers, importing a numbers file, exporting the list.

// The numbers in a text typed or pasted: separated by commas, semicolons,
// "、", line breaks or blanks. Blanks inside a number keep it whole where the
// parts together make a number the check knows ("+86 139-0000-0001",
// "139 0000 0001"); any other part stands alone, so that nothing is lost.
[[nodiscard]] QStringList SplitTypedNumbers(QStringView text, NumberChecker &checker);

// What adding texts to the list did.
struct OptOutAddition
{
    bool ok = true;
    QString error;             // the list could not be written: nothing was added
    QStringList added;         // newly listed, as the list keeps them
    QStringList alreadyListed; // listed before (or twice in the texts), as the list keeps them
    QStringList rejected;      // texts without a digit, as they stood

    // "已加入2个号码", "已加入1个号码,1个已在名单中: 13900000001"; named
    // lists the numbers already listed (the first few).
    [[nodiscard]] QString summary(bool named = true) const;
    // "不是号码,没有加入: abc、xyz", or empty.
    [[nodiscard]] QString rejectedText() const;
};

// Adds texts (each one number) to the list, which writes its file.
[[nodiscard]] OptOutAddition AddToOptOutList(OptOutList &list, const QStringList &texts);

// Adds the numbers of an import (a cell of several numbers joined by ";"
// gives each of them).
[[nodiscard]] OptOutAddition AddImportToOptOutList(OptOutList &list, const NumberImport &import);

// Writes numbers to path, UTF-8, one a line ("\r\n"), under a temporary name
// that takes path's name only when all is written: a failure leaves no file
// half-written (and an existing one as it was). False with the reason.
[[nodiscard]] bool WriteNumberLines(const QString &path, const QStringList &numbers, QString *reason);

// "导出…": the list to a file of the operator's choice; false with
// "无法导出退订名单到<path>: <reason>".
[[nodiscard]] bool ExportOptOutList(const QStringList &numbers, const QString &path, QString *error);
