#pragma once

#include "cipherresult.h"

#include <QString>

// The text face of TVaultDes: plain text and key are converted to the legacy
// code page, enciphered, and the result converted back. Characters the code
// page cannot hold become "?" before enciphering, as on Windows.
class TQelSystem
{
public:
    [[nodiscard]] static CipherTextResult VaultEncry(const QString &AStr, const QString &AKey);
    [[nodiscard]] static CipherTextResult VaultDecry(const QString &AStr, const QString &AKey);
};
