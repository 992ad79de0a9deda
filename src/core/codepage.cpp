#include "core/codepage.h"

#include <array>
#include <memory>

#include "core/cp932_table.h"
#include "core/utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zider::codepage {
namespace {

using utf8::kInvalid;
// What Windows shows for a byte sequence the code page has no character for.
constexpr char32_t kDefaultChar = 0x30FB;

#ifndef _WIN32

// Single bytes that are characters of their own, as Windows maps them.
char32_t SingleByte(std::uint8_t b) {
    if (b < 0x80)
        return b;
    if (b == 0x80)
        return 0x0080;
    if (b == 0xA0)
        return 0xF8F0;
    if (b >= 0xA1 && b <= 0xDF)
        return 0xFF61 + (b - 0xA1);
    if (b >= 0xFD)
        return 0xF8F1 + (b - 0xFD);
    return kInvalid;  // a lead byte
}

// Unicode (BMP) to bytes, high byte first for two-byte characters; 0 = none.
// When several byte pairs decode to one character, Windows encodes it as the
// first pair in the order below: the NEC-selected IBM extensions (lead bytes
// 0xED and 0xEE) lose to the IBM extensions (0xFA-0xFC) that repeat them.
class ReverseTable {
  public:
    ReverseTable() : code_(std::make_unique<std::uint16_t[]>(0x10000)) {
        for (int b = 0; b < 0x100; ++b) {
            const char32_t c = SingleByte(static_cast<std::uint8_t>(b));
            if (c != kInvalid)
                code_[c] = static_cast<std::uint16_t>(b);
        }
        auto scan = [this](int leadFirst, int leadLast) {
            for (int lead = leadFirst; lead <= leadLast; ++lead) {
                const auto& row =
                    detail::kCp932Double[detail::LeadIndex(static_cast<std::uint8_t>(lead))];
                for (int t = 0; t < detail::kTrailCount; ++t) {
                    const std::uint16_t u = row[t];
                    if (u != 0 && code_[u] == 0) {
                        code_[u] =
                            static_cast<std::uint16_t>((lead << 8) | (t + detail::kTrailFirst));
                    }
                }
            }
        };
        scan(0x81, 0x9F);
        scan(0xE0, 0xEC);
        scan(0xEF, 0xFC);
        scan(0xED, 0xEE);
    }
    // The character U+0000 is byte 0, which is also "none": callers test c == 0 first.
    std::uint16_t operator[](char32_t c) const { return c < 0x10000 ? code_[c] : 0; }

  private:
    std::unique_ptr<std::uint16_t[]> code_;
};

const ReverseTable& Reverse() {
    static const ReverseTable table;
    return table;
}

#endif

}  // namespace

#ifndef _WIN32

std::string ByteToText(std::uint8_t b) {
    const char32_t c = SingleByte(b);
    std::string out;
    utf8::Append(out, c == kInvalid ? kDefaultChar : c);
    return out;
}

std::string Decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (!detail::IsLeadByte(b)) {
            utf8::Append(out, SingleByte(b));
            ++i;
            continue;
        }
        // A lead byte takes the next byte only when that one can be a trail byte;
        // otherwise the lead stands alone and the next byte is read by itself.
        if (i + 1 < bytes.size() && detail::IsTrailByte(static_cast<std::uint8_t>(bytes[i + 1]))) {
            const auto t = static_cast<std::uint8_t>(bytes[i + 1]);
            const std::uint16_t u =
                detail::kCp932Double[detail::LeadIndex(b)][t - detail::kTrailFirst];
            utf8::Append(out, u != 0 ? u : kDefaultChar);
            i += 2;
        } else {
            utf8::Append(out, kDefaultChar);
            ++i;
        }
    }
    return out;
}

std::string Encode(std::string_view utf8, BrokenBytes broken) {
    const ReverseTable& reverse = Reverse();
    // Most of a list is ASCII, which the code page holds as it is: such runs are
    // copied whole instead of character by character.
    static const bool asciiAsIs = [&reverse] {
        for (char32_t c = 1; c < 0x80; ++c) {
            if (reverse[c] != c) {
                return false;
            }
        }
        return true;
    }();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        if (asciiAsIs) {
            const std::size_t start = i;
            while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) {
                ++i;
            }
            out.append(utf8.substr(start, i - start));
            if (i == utf8.size()) {
                break;
            }
        }
        const char32_t c = utf8::Next(utf8, i);
        if (c == 0) {
            out += '\0';
            continue;
        }
        if (c == kInvalid && broken == BrokenBytes::Keep) {
            out += utf8[i - 1];  // Next steps over one byte of broken text
            continue;
        }
        const std::uint16_t code = c == kInvalid ? 0 : reverse[c];
        if (code == 0) {
            out += '?';
        } else if (code > 0xFF) {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else {
            out += static_cast<char>(code);
        }
    }
    return out;
}

#else  // _WIN32: the system's own ANSI code page

namespace {

std::string FromWide(const std::wstring& w) {
    std::string out;
    std::size_t i = 0;
    while (i < w.size()) {
        char32_t c = w[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < w.size() && w[i] >= 0xDC00 && w[i] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (w[i++] - 0xDC00);
        }
        utf8::Append(out, c);
    }
    return out;
}

}  // namespace

std::string ByteToText(std::uint8_t b) {
    return Decode(std::string_view(reinterpret_cast<const char*>(&b), 1));
}

std::string Decode(std::string_view bytes) {
    if (bytes.empty())
        return {};
    const int n =
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    return FromWide(w);
}

// Text here is UTF-8 throughout, file names included, so no byte is broken.
std::string Encode(std::string_view utf8, BrokenBytes /*broken*/) {
    std::wstring w;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = utf8::Next(utf8, i);
        if (c == kInvalid)
            c = U'?';
        if (c >= 0x10000) {
            w += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            w += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            w += static_cast<wchar_t>(c);
        }
    }
    if (w.empty())
        return {};
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(),
                                      static_cast<int>(w.size()), nullptr, 0, "?", nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()),
                        out.data(), n, "?", nullptr);
    return out;
}

#endif

}  // namespace zider::codepage
