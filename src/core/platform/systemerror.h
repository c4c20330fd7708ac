#pragma once

#include <QString>

// Why the operating system refused a file operation, in the operator's words
// ("磁盘空间不足", "没有写入权限"): never "Unknown error". error is an errno
// value; 0 (no reason given) reads as fallback when one is given, else as
// "原因不明".
[[nodiscard]] QString SystemErrorText(int error, const QString &fallback = {});

// The reason of a write that stopped short: errno as it stands right after it
// (a short write without an error is a full disk, as write(2) says).
[[nodiscard]] QString ShortWriteText(int error);

// The reason of a failed operation on a file: errno when it names one, else
// Qt's text when it says something, else a short write's reason.
[[nodiscard]] QString FileErrorText(int error, const QString &qtText);
