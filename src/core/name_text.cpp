/*
 * Makes text fit to show through one shared loop, AppendReplacing, which is handed the test for
 * the characters to replace. Names are decoded first and then cleaned with the wider test, while
 * AppendWithoutLineControls passes the narrower one. Paths go through the name step part by part.
 */
#include "core/name_text.h"

#include <algorithm>

#include "core/codepage.h"
#include "core/utf8.h"

namespace zider {

namespace {

bool IsC0OrDelete(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

bool IsControl(char32_t c) {
    return IsC0OrDelete(c) || (c >= 0x80 && c <= 0x9F);
}

// A text with no byte below 0x20, no DEL and no 0xC2 (the first byte of every C1
// control in UTF-8) holds none, and is copied as it is once it is well-formed.
bool MayHoldControls(std::string_view utf8) {
    return std::any_of(utf8.begin(), utf8.end(), [](char ch) {
        const auto b = static_cast<unsigned char>(ch);
        return b < 0x20 || b == 0x7F || b == 0xC2;
    });
}

template <class Replaced>
void AppendReplacing(std::string& out, std::string_view utf8, Replaced replaced) {
    // 0xC2 also begins U+00A0 to U+00BF, so a hit proves no control; it only sends the text
    // through the slower loop.
    if (!MayHoldControls(utf8) && utf8::IsValid(utf8)) {
        out += utf8;
        return;
    }
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t from = i;
        // Next moves i past what it read, so the bytes from there to i are copied unchanged.
        const char32_t c = utf8::Next(utf8, i);
        if (c == utf8::kInvalid || replaced(c)) {
            out += utf8::kReplacement;
        } else {
            out.append(utf8, from, i - from);
        }
    }
}

}  // namespace

std::string WithoutControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    AppendReplacing(out, utf8, IsControl);
    return out;
}

void AppendWithoutLineControls(std::string& out, std::string_view utf8) {
    AppendReplacing(out, utf8, IsC0OrDelete);
}

std::string NameText(std::string_view bytes) {
    return WithoutControls(utf8::IsValid(bytes) ? std::string(bytes) : codepage::Decode(bytes));
}

std::string PathText(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    std::size_t start = 0;
    // Runs one step past the end so that the last part is flushed too; in "a//b" the empty middle
    // part adds nothing and both slashes stay.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            out += NameText(path.substr(start, i - start));
            if (i < path.size()) {
                out += path[i];
            }
            start = i + 1;
        }
    }
    return out;
}

}  // namespace zider
