/*
 * Points SMS_HOME and the working directory at a fresh temporary folder while the object lives,
 * restores both afterwards, and writes or reads files there.
 */
#include "tempfolder.h"

#include <QDir>
#include <QFile>

TempProgramFolder::TempProgramFolder() : m_oldHome(qgetenv("SMS_HOME")), m_oldCwd(QDir::currentPath())
{
    qputenv("SMS_HOME", m_dir.path().toLocal8Bit());
    QDir::setCurrent(m_dir.path());
}

TempProgramFolder::~TempProgramFolder()
{
    // The old directory is restored in the destructor body, before m_dir removes the folder.
    QDir::setCurrent(m_oldCwd);
    // An empty saved value is unset rather than restored as empty.
    if (m_oldHome.isEmpty())
        qunsetenv("SMS_HOME");
    else
        qputenv("SMS_HOME", m_oldHome);
}

void TempProgramFolder::write(const QString &name, const QByteArray &bytes) const
{
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray TempProgramFolder::read(const QString &name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
