#pragma once

#include <array>
#include <cstdint>

// Single DES (FIPS 46-3) on one 64-bit block. The sixteen sub-keys belong to
// the object, so every caller derives its own and two threads can encipher at
// the same time. Bit 1 of a block or key is the most significant bit of its
// first byte; the lowest bit of each key byte (the parity bit) is ignored.
class DesBlock
{
public:
    explicit DesBlock(std::uint64_t key);
    // Key from 8 bytes, first byte most significant.
    explicit DesBlock(const std::array<std::uint8_t, 8> &key);

    [[nodiscard]] std::uint64_t encrypt(std::uint64_t block) const;
    [[nodiscard]] std::uint64_t decrypt(std::uint64_t block) const;

    [[nodiscard]] static std::uint64_t load(const std::uint8_t *bytes);
    static void store(std::uint64_t block, std::uint8_t *bytes);

private:
    [[nodiscard]] std::uint64_t crypt(std::uint64_t block, bool decipher) const;

    std::array<std::uint64_t, 16> m_subKeys{}; // 48 bits each, K1 in m_subKeys[0]
};
