#pragma once

#include <QByteArray>
#include <QProcess>

// A running process that is not this program ("sleep"), for a batch lock
// whose process id another program has taken over (after a power cut, the
// ids start again). Ended when the object goes.
class StrangerProcess
{
public:
    StrangerProcess();
    ~StrangerProcess();
    StrangerProcess(const StrangerProcess &) = delete;
    StrangerProcess &operator=(const StrangerProcess &) = delete;

    [[nodiscard]] bool isRunning() const { return m_process.state() == QProcess::Running; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    // A lock file's content as QLockFile writes it, naming this process as
    // the executable app of this machine, written during boot (the boot id;
    // empty, as versions of Qt before 5.10 wrote it: none).
    [[nodiscard]] QByteArray lockNaming(const QByteArray &app, const QByteArray &boot) const;

private:
    QProcess m_process;
};
