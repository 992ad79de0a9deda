#include "core/name_text.h"

#include "core/codepage.h"
#include "core/utf8.h"

namespace zider {

namespace {

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string WithoutControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t from = i;
        const char32_t c = utf8::Next(utf8, i);
        if (c == utf8::kInvalid || IsControl(c)) {
            out += utf8::kReplacement;
        } else {
            out.append(utf8, from, i - from);
        }
    }
    return out;
}

std::string NameText(std::string_view bytes) {
    return WithoutControls(utf8::IsValid(bytes) ? std::string(bytes) : codepage::Decode(bytes));
}

std::string PathText(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    std::size_t start = 0;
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
