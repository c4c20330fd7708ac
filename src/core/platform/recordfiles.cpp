#include "recordfiles.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool MakeRecordsFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
#ifndef Q_OS_WIN
    struct stat st
    {
    };
    const QByteArray path = QFile::encodeName(folder);
    if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) != 0700 &&
        st.st_uid == ::geteuid())
        (void)::chmod(path.constData(), 0700);
#endif
    return true;
}

void MakeRecordPrivate(QFileDevice &file)
{
#ifndef Q_OS_WIN
    if (file.handle() >= 0)
        (void)::fchmod(file.handle(), 0600);
#else
    (void)file;
#endif
}

void MakeRecordPrivate(const QString &path)
{
#ifndef Q_OS_WIN
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    // A link is not followed: what it points to is not a record of ours.
    if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode))
        (void)::chmod(name.constData(), 0600);
#else
    (void)path;
#endif
}

int RemoveRecordsBefore(const QString &folder, const QRegularExpression &name, const QDateTime &limit)
{
    int removed = 0;
#ifndef Q_OS_WIN
    // The folder is opened once without following a link, and every file is
    // looked at and removed relative to that very folder: a folder swapped
    // for a link meanwhile changes nothing.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const qint64 limitSecs = limit.toSecsSinceEpoch();
    while (const dirent *entry = ::readdir(dir)) {
        const QString fileName = QFile::decodeName(entry->d_name);
        if (!name.match(fileName).hasMatch())
            continue;
        struct stat st
        {
        };
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (qint64(st.st_mtime) < limitSecs && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir); // closes dirFd
#else
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir() || folderInfo.isSymLink() || folderInfo.isJunction())
        return 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden))
        if (name.match(info.fileName()).hasMatch() && info.lastModified() < limit && QFile::remove(info.filePath()))
            ++removed;
#endif
    return removed;
}
