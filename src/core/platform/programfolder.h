#pragma once

#include <QString>

// The program folder: the executable's folder, or the folder named by the
// environment variable SMS_HOME (tests, packaging). Always ends in "/".
[[nodiscard]] QString ProgramFolder();
// A file in the program folder.
[[nodiscard]] QString ProgramFile(const QString &name);
