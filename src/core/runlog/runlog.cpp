#include "runlog.h"

#include "platform/codec.h"
#include "platform/programfolder.h"
#include "platform/recordfiles.h"
#include "platform/secrets.h"
#include "platform/systemerror.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

const QString kLogFolder = QStringLiteral("SMSLogs/");
const QString kErrorLog = QStringLiteral("Log4Qel_Err.log");
const QByteArray kErrorPrefix = QByteArrayLiteral("[ERROR] ");
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// Whether the open file is still the one its name leads to.
bool StillNamed(const QFile &file)
{
#ifdef Q_OS_UNIX
    struct stat open
    {
    };
    struct stat named
    {
    };
    return ::fstat(file.handle(), &open) == 0 && ::stat(QFile::encodeName(file.fileName()).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
#else
    (void)file;
    return false; // opened again at the next entry
#endif
}

} // namespace

RunLog::RunLog(QString programFolder, Clock clock)
    : m_programFolder(std::move(programFolder)), m_clock(std::move(clock))
{
    if (!m_programFolder.isEmpty() && !m_programFolder.endsWith(u'/'))
        m_programFolder += u'/';
}

RunLog &RunLog::process()
{
    static RunLog log;
    return log;
}

void RunLog::setClock(Clock clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

void RunLog::setFailureNotice(std::function<void(const QString &)> notice)
{
    std::lock_guard lock(m_mutex);
    m_failureNotice = std::move(notice);
    m_failureTold = false;
}

QDateTime RunLog::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QString RunLog::programFolder() const
{
    return m_programFolder.isEmpty() ? ProgramFolder() : m_programFolder;
}

QString RunLog::logFolder() const
{
    std::lock_guard lock(m_mutex);
    return m_logFolder;
}

QString RunLog::errorLogPath() const
{
    return programFolder() + kErrorLog;
}

void RunLog::ensureLogFolder()
{
    std::lock_guard lock(m_mutex);
    ensureLogFolderLocked();
}

void RunLog::ensureLogFolderLocked()
{
    m_logFolder = programFolder() + kLogFolder;
    (void)MakeRecordsFolder(m_logFolder);
    m_lastFolderCheck = now();
    if (m_file.isOpen() && !StillNamed(m_file))
        m_file.close();
}

void RunLog::writeLog(const QByteArray &text)
{
    std::lock_guard lock(m_mutex);
    // The folder is checked, and re-created when it was removed, at most once
    // a second. A clock set back also counts as a second gone by.
    const QDateTime at = now();
    const qint64 sinceCheck = m_lastFolderCheck.isValid() ? m_lastFolderCheck.msecsTo(at) : -1;
    if (sinceCheck > 1000 || sinceCheck < 0)
        ensureLogFolderLocked();
    // One clock reading for the stamp and the file name, so a line stamped
    // 23:59:59.999 lands in the file of that day.
    const QByteArray line =
        at.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() + ' ' + Secrets::process().maskLegacy(text) + kLineEnd;
    appendLocked(m_logFolder + at.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"), line);
}

void RunLog::writeLog(const QString &text)
{
    writeLog(Codec::legacy().fromUnicode(MaskSecrets(text)));
}

void RunLog::writeErrorLog(const QByteArray &text)
{
    writeLog(kErrorPrefix + text);
}

void RunLog::writeErrorLog(const QString &text)
{
    writeErrorLog(Codec::legacy().fromUnicode(MaskSecrets(text)));
}

void RunLog::writeErrorLogFmt(const QString &format, const QStringList &args)
{
    QString out;
    out.reserve(format.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u's') {
                out += next < args.size() ? args[next] : QString();
                ++next;
                ++i;
                continue;
            }
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    writeErrorLog(out);
}

void RunLog::appendToLogFile(const QString &fileName, const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    appendLocked(fileName, Secrets::process().maskLegacy(bytes));
}

void RunLog::appendLocked(const QString &fileName, const QByteArray &bytes)
{
    // Kept open from one entry to the next; unbuffered, so each entry is
    // with the operating system when this returns.
    const auto failed = [&](const char *what, int error) {
        const QString why = FileErrorText(error, m_file.errorString());
        const QString shown = QDir::toNativeSeparators(fileName);
        writeErrorLocked(QStringLiteral("Cannot %1 file \"%2\". %3").arg(QLatin1String(what), shown, why));
        if (m_failureNotice && !m_failureTold) {
            m_failureTold = true;
            m_failureNotice(QStringLiteral("运行日志没有写成(%1): %2").arg(why, shown));
        }
    };
    if (m_file.isOpen() && m_file.fileName() != fileName)
        m_file.close();
    if (!m_file.isOpen()) {
        m_file.setFileName(fileName);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            failed("open", errno);
            return;
        }
        if (m_file.size() == 0)
            MakeRecordPrivate(m_file); // new: the umask does not decide who reads it
    }
    const qint64 before = m_file.size();
    if (m_file.write(bytes) != bytes.size()) {
        const int error = errno;
        // No entry cut in the middle: the file ends with whole lines.
        (void)m_file.resize(before);
        failed("write", error);
        m_file.close(); // opened again for the next entry
    }
}

void RunLog::writeErrorLocked(const QString &message)
{
    // The entry that failed is dropped; only the reason is kept. A failure
    // here is swallowed: logging never fails its caller.
    QFile file(errorLogPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    if (file.size() == 0)
        MakeRecordPrivate(file);
    const QString line = now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u' ' + MaskSecrets(message);
    (void)file.write(Codec::legacy().fromUnicode(line) + kLineEnd);
}
