#include "Resources/PkwareCipher.h"

#include <array>

namespace kst {

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

constexpr std::uint32_t crcStep(std::uint32_t crc, std::uint32_t byte) {
    return kCrcTable[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

} // namespace

PkwareCipher::PkwareCipher(const std::string& password) {
    for (unsigned char c : password) {
        update(c);
    }
}

void PkwareCipher::update(std::uint8_t plain) {
    m_keys[0] = crcStep(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFFu)) * 134775813u + 1u;
    m_keys[2] = crcStep(m_keys[2], m_keys[1] >> 24);
}

void PkwareCipher::decrypt(std::uint8_t* data, std::size_t size) {
    // Every byte depends on the one before it, so speed is the length of that chain: the keys stay in
    // locals (registers) for the whole run instead of going through update() and memory.
    std::uint32_t k0 = m_keys[0], k1 = m_keys[1], k2 = m_keys[2];
    for (std::size_t i = 0; i < size; ++i) {
        // Bits 8-15 of the product depend on the low 16 bits of t only: no mask is needed.
        std::uint32_t t = k2 | 2u;
        auto plain = static_cast<std::uint8_t>(data[i] ^ static_cast<std::uint8_t>((t * (t ^ 1u)) >> 8));
        data[i] = plain;
        k0 = crcStep(k0, plain);
        k1 = (k1 + (k0 & 0xFFu)) * 134775813u + 1u;
        k2 = crcStep(k2, k1 >> 24);
    }
    m_keys[0] = k0;
    m_keys[1] = k1;
    m_keys[2] = k2;
}

} // namespace kst
