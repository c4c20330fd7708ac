#include "batchlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

// A lock file that names no holder: QLockFile creates the file, locks it
// (flock) and then writes its process id into it. A holder killed between the
// creation and the write leaves an empty file, which QLockFile never judges
// stale here (not by age, and there is no process id to ask about). Such a
// file that still names nobody a moment later is an abandoned one; whether a
// live holder still has it open is left to QLockFile::removeStaleLockFile,
// which removes it only when it can lock it itself.
bool NamesNoHolder(const QString &path)
{
    qint64 pid = 0;
    QString host;
    QString app;
    return QFileInfo::exists(path) && !QLockFile(path).getLockInfo(&pid, &host, &app);
}

} // namespace

bool BatchLock::tryLock(QString *reason)
{
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() == QLockFile::LockFailedError && NamesNoHolder(m_path)) {
        // A live holder writes its name within microseconds of creating the file.
        QThread::msleep(100);
        if (NamesNoHolder(m_path) && m_lock->removeStaleLockFile() && m_lock->tryLock(0))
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
    if (pid == QCoreApplication::applicationPid())
        return false;
#ifdef Q_OS_UNIX
    // Signal 0 only asks whether the process exists.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
    return true;
#endif
}
