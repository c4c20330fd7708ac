#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One batch at a time per program folder: a lock file in the program folder
// that sms-send holds while it runs and the window's sender holds while a
// batch runs or waits paused (Sender::setBatchLockFolder). The lock records the
// holder's process id; a lock left by a process that is gone (killed, or the
// machine went down, even before it had written its id) is taken over, so no
// exit, however abrupt, leaves it stuck. Released when the object goes away.
class BatchLock
{
public:
    static inline const QString kFileName = QStringLiteral("SMSBatch.lock");

    // folder: the program folder (ProgramFolder()).
    explicit BatchLock(const QString &folder);
    ~BatchLock();
    BatchLock(const BatchLock &) = delete;
    BatchLock &operator=(const BatchLock &) = delete;

    // Takes the lock without waiting. False with the reason for the operator
    // when another process holds it or the file cannot be written.
    [[nodiscard]] bool tryLock(QString *reason);
    [[nodiscard]] const QString &path() const { return m_path; }

    // Whether another process that is still running holds the lock of folder
    // (its batch runs now): what that batch has open is not to be touched.
    // A lock written on another machine always counts as held. Takes no lock
    // itself.
    [[nodiscard]] static bool heldByAnotherProcess(const QString &folder);

private:
    bool takeLock();

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
