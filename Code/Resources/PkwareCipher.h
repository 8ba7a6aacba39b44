#pragma once
// The traditional PKWARE stream cipher of ZIP entries, decrypting side.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kst {

class PkwareCipher {
public:
    explicit PkwareCipher(const std::string& password);

    // Decrypts in place; successive calls continue the one stream of the entry.
    void decrypt(std::uint8_t* data, std::size_t size);

private:
    void update(std::uint8_t plain);

    std::uint32_t m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

} // namespace kst
