/*
 * Runs "sleep 300" as a live process of another program, and builds lock content that names its
 * pid.
 */
#include "strangerprocess.h"

#include <QSysInfo>

StrangerProcess::StrangerProcess()
{
    m_process.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    (void)m_process.waitForStarted(10000);
}

StrangerProcess::~StrangerProcess()
{
    m_process.kill();
    (void)m_process.waitForFinished(10000);
}

QByteArray StrangerProcess::lockNaming(const QByteArray &app, const QByteArray &boot) const
{
    // Five lines, each ending in a newline: pid, app, host name, machine id and boot id.
    return QByteArray::number(pid()) + '\n' + app + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' +
           QSysInfo::machineUniqueId() + '\n' + boot + '\n';
}
