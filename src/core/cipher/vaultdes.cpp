/*
 * Implements TVaultDes: DES in ECB mode over zero-padded blocks, with hexadecimal text for
 * storage. schedule derives a fresh DesBlock for each call, EncryStr and DecryStr work on raw
 * bytes, and VaultEncry and VaultDecry add or remove the hex form.
 */
#include "vaultdes.h"

#include "desblock.h"

namespace {

DesBlock schedule(const QByteArray &key)
{
    std::array<std::uint8_t, 8> k{};
    // Key bytes past the eighth are ignored, and missing ones stay zero from k{}.
    for (qsizetype i = 0; i < 8 && i < key.size(); ++i)
        k[std::size_t(i)] = std::uint8_t(key[i]);
    return DesBlock(k);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

CipherResult TVaultDes::EncryStr(const QByteArray &AStr, const QByteArray &AKey)
{
    if (!AStr.isEmpty() && AStr.back() == '\0')
        return CipherResult::failure(kCipherTrailingZero);
    const DesBlock des = schedule(AKey);
    // Rounds the size up to whole blocks: 9 bytes give 16, and 0 bytes give an empty result.
    QByteArray out((AStr.size() + 7) / 8 * 8, '\0');
    auto *dst = reinterpret_cast<std::uint8_t *>(out.data());
    for (qsizetype at = 0; at < AStr.size(); at += 8) {
        // Past the end of the text the last block stays zero-filled; DecryStr strips this padding
        // again.
        std::uint8_t block[8] = {};
        for (qsizetype i = 0; i < 8 && at + i < AStr.size(); ++i)
            block[i] = std::uint8_t(AStr[at + i]);
        DesBlock::store(des.encrypt(DesBlock::load(block)), dst + at);
    }
    return CipherResult::success(out);
}

QByteArray TVaultDes::DecryStr(const QByteArray &AStr, const QByteArray &AKey)
{
    const DesBlock des = schedule(AKey);
    const qsizetype blocks = AStr.size() / 8;
    QByteArray out(blocks * 8, '\0');
    const auto *src = reinterpret_cast<const std::uint8_t *>(AStr.constData());
    auto *dst = reinterpret_cast<std::uint8_t *>(out.data());
    for (qsizetype b = 0; b < blocks; ++b)
        DesBlock::store(des.decrypt(DesBlock::load(src + b * 8)), dst + b * 8);
    // This strips every trailing zero byte, including any zero bytes that belonged to the text.
    // That is why EncryStr refuses a text ending in zero.
    while (!out.isEmpty() && out.back() == '\0')
        out.chop(1);
    return out;
}

CipherResult TVaultDes::VaultEncry(const QByteArray &AStr, const QByteArray &AKey)
{
    CipherResult r = EncryStr(AStr, AKey);
    if (r.ok)
        r.bytes = r.bytes.toHex().toUpper();
    return r;
}

CipherResult TVaultDes::VaultDecry(const QByteArray &AStrHex, const QByteArray &AKey)
{
    // An odd last digit falls outside the pairs: "ABC" reads as the single byte from "AB".
    const qsizetype pairs = AStrHex.size() / 2;
    QByteArray bytes(pairs, '\0');
    for (qsizetype i = 0; i < pairs; ++i) {
        const int hi = hexDigit(AStrHex[2 * i]);
        const int lo = hexDigit(AStrHex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return CipherResult::failure(kCipherNotHex);
        bytes[i] = char(hi * 16 + lo);
    }
    return CipherResult::success(DecryStr(bytes, AKey));
}
