// The system ANSI code page: Windows-31J (CP932) as Windows maps it.
// Inside the program every text is UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zider::codepage {

// The one character a single byte gives on its own. A lead byte of a two-byte
// character has none and shows as U+30FB.
std::string ByteToText(std::uint8_t b);

// Bytes in the code page to UTF-8. Two-byte characters are joined; a lone or
// invalid lead byte becomes U+30FB.
std::string Decode(std::string_view bytes);

// What Encode writes for a byte that starts no UTF-8 character.
enum class BrokenBytes {
    Question,  // '?', as for a character the code page cannot hold
    Keep,      // the byte itself: a file name in the code page's own bytes stays so
};

// UTF-8 to the code page. Characters it cannot hold become '?'.
std::string Encode(std::string_view utf8, BrokenBytes broken = BrokenBytes::Question);

}  // namespace zider::codepage
