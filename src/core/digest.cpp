/*
 * Writes hashes as text: both functions pass their bytes to one helper, which gives two digits a
 * byte and so keeps leading zeros.
 */
#include "core/digest.h"

#include <span>

namespace zider {

namespace {

std::string UpperHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

}  // namespace

std::string Crc32Text(std::uint32_t crc) {
    // Shifting fixes the order whatever the machine's own: 0x0A1B2C3D gives "0A1B2C3D".
    const std::array<std::uint8_t, 4> bytes{
        static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
        static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
    return UpperHex(bytes);
}

std::string Sha1Text(const Sha1Digest& sha1) {
    return UpperHex(sha1);
}

}  // namespace zider
