/*
 * Thin free functions over RunLog::process(), the one log of the process, so callers reach it
 * without holding a reference; each call only forwards.
 */
#include "log4qelunt.h"

void InitRunLog()
{
    // Makes the same call as EnsureLogFolder; both only make sure the log folder exists.
    RunLog::process().ensureLogFolder();
}

void WriteLog(const QByteArray &text)
{
    RunLog::process().writeLog(text);
}

void WriteLog(const QString &text)
{
    RunLog::process().writeLog(text);
}

void WriteErrorLog(const QByteArray &text)
{
    RunLog::process().writeErrorLog(text);
}

void WriteErrorLog(const QString &text)
{
    RunLog::process().writeErrorLog(text);
}

void WriteErrorLogFmt(const QString &format, const QStringList &args)
{
    RunLog::process().writeErrorLogFmt(format, args);
}

void EnsureLogFolder()
{
    RunLog::process().ensureLogFolder();
}

void AppendToLogFile(const QString &fileName, const QByteArray &text)
{
    RunLog::process().appendToLogFile(fileName, text);
}

void SetRunLogFailureNotice(std::function<void(const QString &text)> notice)
{
    RunLog::process().setFailureNotice(std::move(notice));
}

void SetRunLogClock(RunLog::Clock clock)
{
    RunLog::process().setClock(std::move(clock));
}

void WriteRunLog(const QString &text, bool isError)
{
    // Chooses the error entry or the plain entry by isError.
    if (isError)
        WriteErrorLog(text);
    else
        WriteLog(text);
}
