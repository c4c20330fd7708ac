#pragma once

#include <QDateTime>
#include <QRegularExpression>
#include <QString>

class QFileDevice;

// The records of the batches (journals, reports, the run log, the batch lock)
// hold phone numbers and texts: they are the user's alone, whatever the
// umask. On Windows the user's default ACL of the program folder applies and
// nothing here changes it.

// Creates folder (and any missing parents) and makes it 0700: only its owner
// lists, reads or enters it. A symbolic link in its place is left as it is.
// False when the folder cannot be created.
[[nodiscard]] bool MakeRecordsFolder(const QString &folder);
// An open record file: 0600, read and written by its owner alone.
void MakeRecordPrivate(QFileDevice &file);
void MakeRecordPrivate(const QString &path);

// Removes the regular files of folder whose names match name, last written
// before limit. The folder must be a real one (a symbolic link in its place
// is not followed) and nothing but regular files goes: a link inside the
// folder stays too. Returns how many files went.
int RemoveRecordsBefore(const QString &folder, const QRegularExpression &name, const QDateTime &limit);
