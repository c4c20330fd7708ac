#pragma once

#include "batch/batchsnapshot.h"
#include "journal/batchrecords.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A batch scheduled to start later is kept as an unfinished batch: its
// journal, with the start time in its header and nothing handed over yet.
// A start of the window finds it like any unfinished batch and asks whether
// to keep it; when its time comes it starts as a resume of that journal
// (BatchSnapshot::resumeJournal), so that a kill in between loses nothing.

// Writes the journal of snapshot (its lines cut already) to start at at, in
// the program folder's "SMSJournal". Returns its path, or empty with error.
[[nodiscard]] QString ScheduleBatch(const QString &programFolder, const BatchSnapshot &snapshot, const QDateTime &at,
                                    QString *error);

// The start time of an unfinished batch that was scheduled and has not
// started (nothing handed over); nothing for any other.
[[nodiscard]] std::optional<QDateTime> ScheduledStartOf(const UnfinishedJournal &journal);

// The numbers of a scheduled batch (its lines that are not blank).
[[nodiscard]] int ScheduledNumberCount(const UnfinishedJournal &journal);
