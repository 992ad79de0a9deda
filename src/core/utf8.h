// The one walker over UTF-8 text; every other module steps through text with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zider::utf8 {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// U+FEFF as UTF-8: a file that starts with it says it is UTF-8 text.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One code point from s at i, advancing i; kInvalid (advancing one byte) for
// anything that is not shortest-form UTF-8 of a scalar value.
char32_t Next(std::string_view s, std::size_t& i);

void Append(std::string& out, char32_t c);

bool IsValid(std::string_view bytes);

// True when the text holds a three- or four-byte sequence (a character past
// U+07FF): text in a legacy code page seldom forms one by chance.
bool HasLongSequence(std::string_view bytes);

// Well-formed UTF-8 as it is; every byte that starts no well-formed character
// becomes U+FFFD, so no broken text leaves the caller.
std::string Repair(std::string_view bytes);

// The byte length of the first count characters (all of s when it has fewer).
// Counts as Next does, so a sequence is never cut in half.
std::size_t PrefixBytes(std::string_view s, std::size_t count);

}  // namespace zider::utf8
