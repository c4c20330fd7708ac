/*
 * Turns an errno value into a short reason for the operator, mapping the common file errors to
 * fixed texts and anything else to the system's message with its number.
 */
#include "systemerror.h"

#include <cerrno>
#include <system_error>

QString SystemErrorText(int error, const QString &fallback)
{
    switch (error) {
    case 0:
        return fallback.isEmpty() ? QStringLiteral("原因不明") : fallback;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("文件系统只读");
    case EFBIG:
        return QStringLiteral("文件超过了允许的大小");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case EISDIR:
        return QStringLiteral("同名的文件夹占了文件的位置");
    default:
        break;
    }
    // Anything else in the system's words, with its number.
    const QString words = QString::fromStdString(std::generic_category().message(error));
    // When the library has no words for the number, its message begins "Unknown error". A bare
    // numbered text replaces it.
    if (words.startsWith(QStringLiteral("Unknown error")))
        return QStringLiteral("系统错误 %1").arg(error);
    return words + QStringLiteral(" (errno %1)").arg(error);
}

QString ShortWriteText(int error)
{
    // A short write with errno 0 reads as ENOSPC, so the operator sees the full-disk text.
    return SystemErrorText(error == 0 ? ENOSPC : error);
}

QString FileErrorText(int error, const QString &qtText)
{
    if (error != 0)
        return SystemErrorText(error);
    // Qt's text is skipped when empty or generic. Without errno or Qt's text, the full-disk reason
    // is given.
    if (!qtText.isEmpty() && !qtText.startsWith(QStringLiteral("Unknown error")))
        return qtText;
    return ShortWriteText(0);
}
