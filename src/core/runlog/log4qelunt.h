#pragma once

#include "runlog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The run log of the process (see RunLog). Safe to call from the UI thread
// and the sender thread.

// At program start, before any window exists: creates "SMSLogs" in the
// program folder, so it exists even if nothing is ever logged.
void InitRunLog();

void WriteLog(const QByteArray &text); // legacy code page bytes
void WriteLog(const QString &text);
inline void WriteLog(const char *text)
{
    WriteLog(QString::fromUtf8(text));
}
void WriteErrorLog(const QByteArray &text);
void WriteErrorLog(const QString &text);
inline void WriteErrorLog(const char *text)
{
    WriteErrorLog(QString::fromUtf8(text));
}
// Each "%s" of format is replaced in turn by the next argument.
// An entry (isError false) or an error entry: the run-log sink of the batch
// engine and the channels.
void WriteRunLog(const QString &text, bool isError);
void WriteErrorLogFmt(const QString &format, const QStringList &args);
void EnsureLogFolder();
void AppendToLogFile(const QString &fileName, const QByteArray &text);

// Who is told, once, that an entry of the process's log could not be written
// (see RunLog::setFailureNotice); empty: nobody.
void SetRunLogFailureNotice(std::function<void(const QString &text)> notice);

// Tests: the clock of the process's log (an empty function restores the system clock).
void SetRunLogClock(RunLog::Clock clock);
