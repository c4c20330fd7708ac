#include "batchlock.h"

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
    if (!QFileInfo::exists(path))
        return false;
    qint64 pid = 0;
    QString host;
    QString app;
    if (!QLockFile(path).getLockInfo(&pid, &host, &app))
        return true;
#ifdef Q_OS_UNIX
    // Signal 0 only asks whether the process exists.
    return pid > 0 && (host.isEmpty() || host == QSysInfo::machineHostName()) && ::kill(pid_t(pid), 0) != 0 &&
           errno == ESRCH;
#else
    return false;
#endif
}

} // namespace

bool BatchLock::tryLock(QString *reason)
{
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() == QLockFile::LockFailedError && NoLiveHolder(m_path)) {
        // A live holder writes its name within microseconds of creating the file.
        QThread::msleep(100);
        if (NoLiveHolder(m_path) && m_lock->removeStaleLockFile() && m_lock->tryLock(0))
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
    const QString path = QDir(folder).filePath(kFileName);
    if (!QFileInfo::exists(path))
        return false;
    qint64 pid = 0;
    QString host;
    QString app;
    if (!QLockFile(path).getLockInfo(&pid, &host, &app) || pid <= 0)
        return false;
    // A program folder on a share: another machine's process cannot be
    // looked for here, so its batch counts as running.
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    if (pid == QCoreApplication::applicationPid())
        return false;
#ifdef Q_OS_UNIX
    // Signal 0 only asks whether the process exists.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
    return true;
#endif
}
