#include "batchlock.h"

#include "recordfiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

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

#ifdef Q_OS_LINUX
// What the kernel says of a running process: the name of its executable
// (empty when it cannot be read) and when it started, in seconds since the
// epoch (0 when unknown).
struct ProcessFacts
{
    QString name;
    qint64 startedAt = 0;
};

ProcessFacts FactsOf(qint64 pid)
{
    ProcessFacts facts;
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    // The executable's file name, as QLockFile writes it into the lock; a
    // program replaced on disk while it runs reads "<path> (deleted)".
    QString exe = QFile::symLinkTarget(proc + QStringLiteral("exe"));
    if (exe.endsWith(QStringLiteral(" (deleted)")))
        exe.chop(10);
    facts.name = QFileInfo(exe).fileName();
    QFile stat(proc + QStringLiteral("stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return facts;
    const QByteArray line = stat.readAll();
    // "pid (comm) state ppid ...": comm may hold spaces and brackets, the
    // fields after the last ')' are numbers; starttime is field 22.
    const qsizetype close = line.lastIndexOf(')');
    const qsizetype open = line.indexOf('(');
    if (close < 0 || open < 0)
        return facts;
    if (facts.name.isEmpty())
        facts.name = QString::fromUtf8(line.mid(open + 1, close - open - 1)); // at most 15 bytes
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr int kStartTime = 22 - 3; // fields 3.. follow the name
    if (fields.size() <= kStartTime)
        return facts;
    bool ok = false;
    const qint64 ticks = fields.at(kStartTime).toLongLong(&ok);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    QFile boot(QStringLiteral("/proc/stat"));
    if (!ok || perSecond <= 0 || !boot.open(QIODevice::ReadOnly))
        return facts;
    for (QByteArray l = boot.readLine(); !l.isEmpty(); l = boot.readLine())
        if (l.startsWith("btime "))
            facts.startedAt = l.mid(6).trimmed().toLongLong() + ticks / perSecond;
    return facts;
}
#endif

// Whether the running process pid is the one that wrote the lock: this
// program (the executable named in the lock), started before the lock was
// written. After a reboot or a long time a process id is often another
// process's; one that is not this program holds nothing.
bool SameProgram(qint64 pid, const QString &app, const QString &path)
{
#ifdef Q_OS_LINUX
    const ProcessFacts facts = FactsOf(pid);
    if (!facts.name.isEmpty() && !app.isEmpty()) {
        // /proc/<pid>/stat names at most 15 bytes of the executable's name.
        const bool shortName = facts.name.toUtf8().size() == 15;
        if (shortName ? !app.toUtf8().startsWith(facts.name.toUtf8()) : facts.name != app)
            return false;
    }
    const QDateTime written = QFileInfo(path).lastModified();
    // A second of slack: the clock of the file system and the kernel's boot
    // time are rounded to seconds.
    if (facts.startedAt > 0 && written.isValid() && facts.startedAt > written.toSecsSinceEpoch() + 1)
        return false;
#else
    Q_UNUSED(pid);
    Q_UNUSED(app);
    Q_UNUSED(path);
#endif
    return true;
}

Holder HolderOf(const QString &path, qint64 *pid)
{
    // The lock's lines, as QLockFile writes them: process id, the
    // executable's name, host name, machine id, boot id.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Holder::Nobody;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool ok = false;
    *pid = lines.value(0).toLongLong(&ok);
    if (!ok || *pid <= 0)
        return Holder::Nobody;
    const QString app = QString::fromUtf8(lines.value(1));
    const QString host = QString::fromUtf8(lines.value(2));
    const QByteArray machine = lines.value(3);
    const QByteArray boot = lines.value(4);
    bool sameHost = host.isEmpty() || host == QSysInfo::machineHostName();
    if (!machine.isEmpty() && !QSysInfo::machineUniqueId().isEmpty())
        sameHost = machine == QSysInfo::machineUniqueId();
    if (!sameHost)
        return Holder::Elsewhere;
    // Written before the machine last started: its holder is gone.
    if (!boot.isEmpty() && !QSysInfo::bootUniqueId().isEmpty() && boot != QSysInfo::bootUniqueId())
        return Holder::Gone;
#ifdef Q_OS_UNIX
    // Signal 0 only asks whether the process exists.
    if (::kill(pid_t(*pid), 0) != 0 && errno == ESRCH)
        return Holder::Gone;
#endif
    return SameProgram(*pid, app, path) ? Holder::Running : Holder::Gone;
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
