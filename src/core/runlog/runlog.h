#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// The run log: one file per local day, "SMSLogs/yyyy-MM-dd.log" in the
// program folder, each entry "HH:mm:ss.zzz text" CR LF, in the legacy code
// page without a byte-order mark. An entry that cannot be written is dropped
// and the reason goes to "Log4Qel_Err.log" in the program folder (and once to
// the failure notice); logging never fails its caller, and an entry cut short
// is taken back off the file.
//
// Safe to call from any thread: one lock covers the folder check and every
// append, so entries never interleave. The day file stays open from one entry
// to the next (a batch writes one or two entries per number) and is opened
// for appending, so other programs may read, write or hold it meanwhile. Each
// entry is handed to the operating system as it is written, nothing is
// buffered: a killed program loses no entry it wrote. The file is closed at
// midnight, and at the folder check (at most once a second) when it was
// removed or replaced, so that the next entry goes to the file of that name.
class RunLog
{
public:
    using Clock = std::function<QDateTime()>;

    // programFolder: the folder holding "SMSLogs" and the error log; empty
    // means ProgramFolder(), looked up at every folder check. clock: local
    // time; empty means the system clock.
    explicit RunLog(QString programFolder = {}, Clock clock = {});

    // Tests replace the clock (midnight, folder-check interval).
    void setClock(Clock clock);
    // Told once, the first time an entry cannot be written ("运行日志没有写成
    // (磁盘空间不足): <file>"), on the thread that wrote it and under the
    // log's lock (it must not write the log itself). Empty: nobody is told.
    // Setting it makes the next failure told again.
    void setFailureNotice(std::function<void(const QString &text)> notice);

    // text is in the legacy code page already.
    void writeLog(const QByteArray &text);
    // Converted to the legacy code page; characters it cannot hold become "?".
    void writeLog(const QString &text);
    // "[ERROR] " + text.
    void writeErrorLog(const QByteArray &text);
    void writeErrorLog(const QString &text);
    // Replaces each "%s" of format in turn with the next argument ("%%" is a
    // percent sign; a "%s" without an argument becomes empty) and writes the
    // result as an error entry.
    void writeErrorLogFmt(const QString &format, const QStringList &args);
    // Sets the log folder and creates it with any missing parents; a folder
    // that cannot be created is not reported (the next entry is, in the error log).
    void ensureLogFolder();
    // Appends the bytes to the file (created when missing) under the lock;
    // a failure goes to the error log.
    void appendToLogFile(const QString &fileName, const QByteArray &bytes);

    [[nodiscard]] QString logFolder() const;
    [[nodiscard]] QString errorLogPath() const;

    // The instance of the process, used by the Log4QelUnt functions.
    [[nodiscard]] static RunLog &process();

private:
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] QString programFolder() const;
    void ensureLogFolderLocked();
    void appendLocked(const QString &fileName, const QByteArray &bytes);
    void writeErrorLocked(const QString &message);

    mutable std::mutex m_mutex; // guards everything below and every file write
    QString m_programFolder;
    Clock m_clock;
    QString m_logFolder;
    QDateTime m_lastFolderCheck;
    std::function<void(const QString &)> m_failureNotice;
    bool m_failureTold = false;
    QFile m_file; // the day file the last entry went to, kept open
};
