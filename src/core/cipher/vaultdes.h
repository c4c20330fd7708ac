#pragma once

#include "cipherresult.h"

#include <QByteArray>

// The cipher of every password kept in an INI file: single DES in electronic
// code book mode over the bytes of the text, zero bytes as padding, and an
// upper-case hexadecimal form for storage. Only the first 8 bytes of the key
// count; a shorter key is extended with zero bytes. Values written by the
// Windows version read back here and the other way round.
//
// No state is kept: sub-keys are derived per call, so the UI thread and the
// sender thread may both encipher at the same time.
class TVaultDes
{
public:
    // Cipher bytes, one block per started 8 bytes. Fails when the text ends in
    // a zero byte (it could not be told from padding).
    [[nodiscard]] static CipherResult EncryStr(const QByteArray &AStr, const QByteArray &AKey);
    // Deciphers the whole blocks of AStr (a partial block at the end is
    // dropped) and removes trailing zero bytes. Never fails; a wrong key
    // gives other bytes.
    [[nodiscard]] static QByteArray DecryStr(const QByteArray &AStr, const QByteArray &AKey);
    // EncryStr as hexadecimal text, two upper-case digits per byte.
    [[nodiscard]] static CipherResult VaultEncry(const QByteArray &AStr, const QByteArray &AKey);
    // Reads the digit pairs (either case; an odd last digit is ignored) and
    // deciphers them. Fails when a pair holds anything but a hexadecimal digit.
    [[nodiscard]] static CipherResult VaultDecry(const QByteArray &AStrHex, const QByteArray &AKey);
};
