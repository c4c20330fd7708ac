#pragma once

#include "batch/batchsnapshot.h"
#include "batch/sendchannel.h"
#include "journalreader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The records of the batches in the program folder, for every front door:
// finding an unfinished batch at start and resuming it, the CSV reports, the
// numbers of the last batch by outcome, and the removal of old records.
//
// How a front door uses them:
//   at start      RemoveOldRecords(folder, KeepJournalDays),
//                 SettleCompletedJournals(folder) (with the batch lock, or
//                 before any batch of its own), then
//                 FindUnfinishedJournal(folder). With one found: ask
//                 ResumeQuestion() (not in automatic mode); to go on, show
//                 text/remainingNumbers and start ResumeSnapshot(); to
//                 decline, EndUnfinishedJournal().
//   the engine    BatchEngine::setRecordsFolder(folder) turns the journal on;
//                 the engine writes the journal and the report itself and
//                 names the report at the end of every pass.
//   afterwards    LatestReport(folder), LastBatchNumbers(folder).

[[nodiscard]] QString JournalFolder(const QString &programFolder);
[[nodiscard]] QString ReportFolder(const QString &programFolder);

// An unfinished batch, as the start of the program finds it.
struct UnfinishedJournal
{
    QString path;
    JournalHeader header;
    int sentCount = 0;            // numbers done, every piece with its outcome ("已发送<n>个号码")
    int remainingCount = 0;       // numbers with something still to send ("还有<m>个号码没有发送")
    QStringList remainingNumbers; // those numbers in list order, for the number box
    QStringList maybeSent;        // handed over without an outcome: never sent again, "可能已发送"
    // A text in several pieces: the piece a resume goes on with (from 1), and
    // the numbers of that piece already handed over and still to come.
    int pieces = 1;
    int piece = 1;
    int pieceDone = 0;
    int pieceLeft = 0;
};

// The newest unfinished journal of the program folder, if any. Journals cut
// off in their header (nothing was handed over) are removed on the way.
[[nodiscard]] std::optional<UnfinishedJournal> FindUnfinishedJournal(const QString &programFolder);
// "上次发送没有完成:已发送<n>个号码,还有<m>个号码没有发送。是否继续发送?"; a text
// in several pieces names them ("第1段已发给40个号码,第2段还有40个号码没有发送")
// and says what a new Send would do instead.
[[nodiscard]] QString ResumeQuestion(const UnfinishedJournal &journal);

// A command line run again to go on with a batch names its channel, its
// numbers and its text once more. What it names that is not the unfinished
// batch, for the operator ("上次没有完成的批次是另一份号码(n.txt有300行,上次的
// 批次有200行)"); an empty string when it names that batch. lines: the
// recipients as the batch would hand them over (blank lines left out);
// numbersSource: where they came from, as the operator named it; caption:
// the channel's caption.
[[nodiscard]] QString UnfinishedBatchDifference(const UnfinishedJournal &journal, JournalChannel channel,
                                                const QString &caption, const QStringList &lines,
                                                const QString &numbersSource, const QString &text);

// The outcome of a line that was handed over and has none: it may have gone
// out ("可能已发送(发送中断)"), on screen, in the journal and in the report.
[[nodiscard]] SendResult InterruptedResult();
// What to start to go on with it: the engine reads the journal again and
// sends the rest on the journal's channel.
[[nodiscard]] BatchSnapshot ResumeSnapshot(const UnfinishedJournal &journal, bool autoMode);
// The operator declined: the journal is marked ended (nothing more is sent
// from it) and its report written. Returns the report's path, or an empty
// string with error set.
QString EndUnfinishedJournal(const UnfinishedJournal &journal, const QString &programFolder, QString *error = nullptr);

// One row of a report.
struct ReportRow
{
    int line = 0; // from 1
    QString number;
    QString channel; // the channel's caption
    LineState state;
};

// The words of the 结果 column: 成功 / 失败 / 可能已发送 / 未发送.
[[nodiscard]] QString ReportResultText(LineResult result);
// The 原因 column.
[[nodiscard]] QString ReportReasonText(const ReportRow &row, bool severalPieces);

// A column beyond 行号, 号码, 通道, 结果, 原因, 时间 (e.g. a delivery report).
struct ReportColumn
{
    QString title;
    std::function<QString(const ReportRow &row)> value;
    // The batches whose report has the column (the modem's "送达": modem
    // batches that asked for status reports); unset: every batch.
    std::function<bool(const JournalHeader &header)> appliesTo;
};

// The report of a journal: SMSReports/<start time> <caption>.csv (the
// journal's own name), CSV in UTF-8 with a byte-order mark, one row per
// number of the list (blank lines have none). Written to a temporary file and
// renamed, so a report is whole or absent.
[[nodiscard]] QString ReportPathFor(const QString &journalPath, const QString &programFolder);
[[nodiscard]] bool WriteReport(const JournalContent &content, const QString &path, QString *error = nullptr,
                               const QList<ReportColumn> &extraColumns = {});
// ReadJournal + WriteReport. Returns the report's path, or an empty string
// with error set.
QString WriteJournalReport(const QString &journalPath, const QString &programFolder, QString *error = nullptr,
                           const QList<ReportColumn> &extraColumns = {});
// A field as a spreadsheet reads it back verbatim, as text: one that begins
// with one of = + - @ TAB CR gets a leading apostrophe, so that no
// spreadsheet runs it as a formula (every field of every CSV file written).
[[nodiscard]] QString CsvField(const QString &text);
[[nodiscard]] bool CsvFormulaStart(QChar first);

// The newest report of the program folder, or an empty string.
[[nodiscard]] QString LatestReport(const QString &programFolder);

// The numbers of the latest batch by outcome, in list order.
struct BatchNumbers
{
    QString journalPath; // empty when there is no journal
    QStringList sent, failed, maybeSent, notSent;
};
[[nodiscard]] BatchNumbers LastBatchNumbers(const QString &programFolder);

// Journals that ended complete but keep their unfinished name (automatic
// mode holds the name until the program ends, so that a program killed
// between the end of its batch and its own end is told at the next start
// that the batch was sent): renamed to their finished name. Returns how many.
// Journals ended unfinished on purpose that kept the name (a kill between
// their last record and the rename) get their report and name too, and are
// not counted. An open journal whose every line of its last piece has its
// outcome (killed between its last outcome and its end record) is ended
// complete, reported and renamed, and counted. Ended journals without their
// report (it could not be written: a full disk) get it now, at every start
// until it is there. A folder whose batch lock another running process holds
// is left alone.
int SettleCompletedJournals(const QString &programFolder);

// Removes finished journals and reports last written more than keepDays
// days before now; 0 or less keeps everything. Unfinished journals stay, and
// so does everything the program did not write: only regular files with the
// names of its records go, inside the real folders (a folder that is a
// symbolic link is not followed). Returns how many files went.
int RemoveOldRecords(const QString &programFolder, int keepDays, const QDateTime &now = QDateTime::currentDateTime());
