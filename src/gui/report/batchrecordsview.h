#pragma once

#include "journal/batchrecords.h"

#include <QString>

#include <functional>
#include <optional>

class QPushButton;
class QWidget;

// The window's side of the batch records: the question about an unfinished
// batch at start, and "打开发送报告".

// At start, before anything else: the unfinished batch of the program folder,
// if any. In automatic mode it is returned without a question; otherwise the
// operator is asked ResumeQuestion(): 是 returns it, 否 ends it (its report
// stays) and returns nothing.
[[nodiscard]] std::optional<UnfinishedJournal> AskResumeAtStart(const QString &programFolder, bool autoMode);

// Opens the newest report with the desktop's program for CSV files; says so
// when there is none or it cannot be opened.
void OpenLatestReport(const QString &programFolder);
// The same for one report.
void OpenReport(const QString &path);
// The button "打开发送报告" (object name "bbtnReport") doing that.
[[nodiscard]] QPushButton *MakeOpenReportButton(const QString &programFolder, QWidget *parent);

// How a file is opened with the desktop's program; tests replace it.
using ReportOpener = std::function<bool(const QString &path)>;
ReportOpener SetReportOpener(ReportOpener opener);
