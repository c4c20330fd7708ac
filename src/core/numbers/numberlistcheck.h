#pragma once

#include "numberchecker.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// The check of the whole number box ("整理号码"): every line is checked
// number by number (a line of several numbers joined by ";" keeps its valid
// ones joined by ";"), invalid ones and repeats (the first kept) are taken
// out, blank lines dropped.
struct RejectedNumber
{
    qsizetype line = 0; // from 1, in the list as it was
    QString text;       // as it stood
    NumberProblem problem = NumberProblem::None;
};

struct NumberListCheck
{
    QString text;          // the list after the check, "\n" between lines, no final line break
    qsizetype numbers = 0; // numbers kept
    qsizetype duplicates = 0;
    qsizetype blankLines = 0;
    std::vector<RejectedNumber> rejected; // in line order
    // Why nothing was checked (the phone number library could not be
    // loaded); then text is the list unchanged.
    QString error;

    [[nodiscard]] qsizetype invalid() const { return qsizetype(rejected.size()); }
    // For the log: one line per rejected number "第12行: 12345 (号码太短)" and a summary
    // "整理号码: 保留9870个, 去除无效120个, 重复10个, 空行3行".
    [[nodiscard]] QStringList logLines() const;
    // The count after the check: "手机数量: 9,870 (已去除无效 120 个, 重复 10 个)".
    [[nodiscard]] QString amountText() const;
    // The same after the caption "手机数量: " (the window shows that caption
    // in a label of its own before lblPhoneAmount): "9,870 (已去除无效 120 个, 重复 10 个)".
    [[nodiscard]] QString amountFigures() const;
};

[[nodiscard]] NumberListCheck CheckNumberList(QStringView text, NumberChecker &checker);
