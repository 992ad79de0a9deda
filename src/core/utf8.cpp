/*
 * Decodes, encodes and checks UTF-8 text. Next does the decoding, and the functions that scan text
 * loop over it until the index reaches the end, so they agree on where a character ends and what
 * is malformed. Next moves the index forward on every call, which is what ends those loops.
 */
#include "core/utf8.h"

#include <cstdint>

namespace zider::utf8 {

// Needs i < s.size(), since the first byte is read unchecked. The bytes E3 81 82 give 3, then
// 0xC1, then 0x3042.
char32_t Next(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        // A stray continuation byte, or a lead byte from 0xF8 up.
        ++i;
        return kInvalid;
    }
    if (i + len > s.size()) {
        ++i;
        return kInvalid;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<std::uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so in E3 41 the "A" is still read by the next call.
            ++i;
            return kInvalid;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values
    // past U+10FFFF are no scalar values.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kInvalid;
    }
    i += len;
    return c;
}

// Does not check c: the caller must pass a scalar value, not kInvalid.
void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsValid(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (Next(bytes, i) == kInvalid) {
            return false;
        }
    }
    return true;
}

bool HasLongSequence(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const char32_t c = Next(bytes, i);
        // kInvalid is itself a large number, so it has to be excluded before the comparison.
        if (c != kInvalid && c >= 0x800) {
            return true;
        }
    }
    return false;
}

std::string Repair(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t start = i;
        // An ASCII run is valid as it is and copied whole.
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
        }
        if (i != start) {
            out.append(bytes.substr(start, i - start));
            continue;
        }
        if (Next(bytes, i) == kInvalid) {
            out += kReplacement;
        } else {
            out.append(bytes.substr(start, i - start));
        }
    }
    return out;
}

// A malformed byte counts as one character. For a three-byte character between "a" and "b", a
// count of 2 gives 4.
std::size_t PrefixBytes(std::string_view s, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < s.size(); ++n) {
        Next(s, i);
    }
    return i;
}

}  // namespace zider::utf8
