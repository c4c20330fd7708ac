/*
 * Wraps the byte ciphers of TVaultDes for text. Both strings go through the legacy codec to bytes,
 * and toText decodes a successful result with the same codec or passes the error on unchanged.
 */
#include "qelsystem.h"

#include "platform/codec.h"
#include "vaultdes.h"

namespace {

CipherTextResult toText(const CipherResult &r, const Codec &codec)
{
    if (!r.ok)
        return {false, {}, r.error};
    return {true, codec.toUnicode(r.bytes), {}};
}

} // namespace

CipherTextResult TQelSystem::VaultEncry(const QString &AStr, const QString &AKey)
{
    const Codec codec = Codec::legacy();
    const QByteArray key = codec.fromUnicode(AKey);
    return toText(TVaultDes::VaultEncry(codec.fromUnicode(AStr), key), codec);
}

CipherTextResult TQelSystem::VaultDecry(const QString &AStr, const QString &AKey)
{
    const Codec codec = Codec::legacy();
    const QByteArray key = codec.fromUnicode(AKey);
    return toText(TVaultDes::VaultDecry(codec.fromUnicode(AStr), key), codec);
}
