#include "batchlock.h"

#include "recordfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>

BatchLock::BatchLock(const QString &folder)
    : m_path(QDir(folder).filePath(kFileName)), m_lock(std::make_unique<QLockFile>(m_path))
{
    // Never stale by age: a batch may run for hours. A holder that is no
    // longer running is still recognised by its process id.
    m_lock->setStaleLockTime(0);
}

BatchLock::~BatchLock() = default;

namespace {

// Whom a lock file names as its holder.
enum class Holder {
    Nobody,    // no holder named: no file, or one left before its process id was written
    Running,   // a process of this machine that is running (or cannot be looked for)
    Gone,      // a process of this machine that has ended
    Elsewhere, // a process of another machine (a program folder on a share): not to be looked for here
};

Holder HolderOf(const QString &path, qint64 *pid)
{
    QString host;
    QString app;
    if (!QFileInfo::exists(path) || !QLockFile(path).getLockInfo(pid, &host, &app))
        return Holder::Nobody;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return Holder::Elsewhere;
#ifdef Q_OS_UNIX
    // Signal 0 only asks whether the process exists.
    return ::kill(pid_t(*pid), 0) != 0 && errno == ESRCH ? Holder::Gone : Holder::Running;
#else
    return Holder::Running;
#endif
}

// A lock file whose holder is gone that QLockFile itself does not take over:
// - one that names no holder. QLockFile creates the file, locks it (flock)
//   and then writes its process id into it; a holder killed between the two
//   leaves an empty file, never stale here (not by age, and no process id);
// - one whose holder is named and gone, while QLockFile's own take-over is
//   held up by its helper lock ("<file>.rmlock") left empty by a process
//   killed during a take-over, which QLockFile judges stale only after 30 s.
// Whether a live holder still has the file open is left to
// QLockFile::removeStaleLockFile, which removes it only when it can lock it.
bool NoLiveHolder(const QString &path)
{
    qint64 pid = 0;
    const Holder holder = HolderOf(path, &pid);
    return QFileInfo::exists(path) && (holder == Holder::Nobody || holder == Holder::Gone);
}

} // namespace

bool BatchLock::takeLock()
{
    if (!m_lock->tryLock(0))
        return false;
    // QLockFile creates the file as the umask lets it.
    MakeRecordPrivate(m_path);
    return true;
}

bool BatchLock::tryLock(QString *reason)
{
    if (takeLock())
        return true;
    if (m_lock->error() == QLockFile::LockFailedError && NoLiveHolder(m_path)) {
        // A live holder writes its name within microseconds of creating the file.
        QThread::msleep(100);
        if (NoLiveHolder(m_path) && m_lock->removeStaleLockFile() && takeLock())
            return true;
    }
    if (reason) {
        const QString shown = QDir::toNativeSeparators(m_path);
        qint64 pid = 0;
        QString host;
        QString app;
        switch (m_lock->error()) {
        case QLockFile::LockFailedError:
            if (m_lock->getLockInfo(&pid, &host, &app))
                *reason = QStringLiteral("另一个发送批次正在使用程序文件夹(进程 %1, 锁文件 %2)").arg(pid).arg(shown);
            else
                *reason = QStringLiteral("另一个发送批次正在使用程序文件夹(锁文件 %1)").arg(shown);
            break;
        case QLockFile::PermissionError:
            *reason = QStringLiteral("无法创建锁文件 %1: 没有权限").arg(shown);
            break;
        default:
            *reason = QStringLiteral("无法创建锁文件 %1").arg(shown);
            break;
        }
    }
    return false;
}

bool BatchLock::heldByAnotherProcess(const QString &folder)
{
    qint64 pid = 0;
    switch (HolderOf(QDir(folder).filePath(kFileName), &pid)) {
    case Holder::Elsewhere:
        return true; // its batch counts as running
    case Holder::Running:
        return pid != QCoreApplication::applicationPid();
    case Holder::Nobody:
    case Holder::Gone:
        break;
    }
    return false;
}
