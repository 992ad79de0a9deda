#include "files/rom_names.h"

#include <array>
#include <cstddef>

namespace zider {

namespace {

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EndsLikeRomName(std::string_view name) {
    // Both endings are ASCII, and in UTF-8 an ASCII byte is always a character of
    // its own, so the last three bytes stand for the last three characters. A name
    // of fewer than three characters, padded with blanks, can never match either.
    constexpr std::size_t kEndingLength = 3;
    if (name.size() < kEndingLength) {
        return false;
    }
    std::array<char, kEndingLength> ending{};
    for (std::size_t i = 0; i < kEndingLength; ++i) {
        ending[i] = AsciiLower(name[name.size() - kEndingLength + i]);
    }
    const std::string_view e(ending.data(), ending.size());
    return e == ".gb" || e == "gbc";
}

}  // namespace zider
