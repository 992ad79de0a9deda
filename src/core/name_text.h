// File and member names as text. A name is bytes: UTF-8 from most systems and
// packers, Windows-31J from Japanese Windows tools. Wherever a name is shown or
// written it goes through here, so the window, the exports, the lister and the
// messages all spell it alike.
#pragma once

#include <string>
#include <string_view>

namespace zider {

// Well-formed UTF-8 as it is, anything else as Windows-31J. Each control character
// (C0, DEL, C1) becomes U+FFFD, so a name never breaks a line or steers a terminal.
std::string NameText(std::string_view bytes);

// A path as text: each part between two '/' is decided on its own, so a
// Windows-31J file name in a UTF-8 folder keeps both readable. Only '/' splits:
// '\\' and '|' can be the second byte of a Windows-31J character.
std::string PathText(std::string_view path);

// U+FFFD in place of each control character of UTF-8 text (and of each byte that
// starts no character).
std::string WithoutControls(std::string_view utf8);

// Appends the text with U+FFFD for each C0 control and DEL, so that no text breaks a
// line of the lists or steers a terminal. C1 controls stand: a title's byte 0x80 is
// the character U+0080, which the Windows-31J list writes back as that byte.
void AppendWithoutLineControls(std::string& out, std::string_view utf8);

}  // namespace zider
