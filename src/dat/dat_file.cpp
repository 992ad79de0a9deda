#include "dat/dat_file.h"

#include <algorithm>
#include <limits>

#include "core/utf8.h"

namespace zider {

namespace {

constexpr std::size_t kCrcDigits = 8;
constexpr std::size_t kSha1Digits = 40;
constexpr std::string_view kBadDumpStatus = "baddump";

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Names go into one line of a list and the lister's output: well-formed UTF-8,
// every control character a space.
std::string CleanName(std::string_view raw) {
    std::string name = utf8::IsValid(raw) ? std::string(raw) : utf8::Repair(raw);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); },
        ' ');
    return name;
}

bool IsPlainAscii(std::string_view raw) {
    return std::all_of(raw.begin(), raw.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x80 && !IsControl(u);
    });
}

}  // namespace

std::optional<std::uint32_t> ParseCrcText(std::string_view text) {
    if (text.size() != kCrcDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        const int v = HexValue(c);
        if (v < 0) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint32_t>(v);
    }
    return value;
}

std::optional<Sha1Digest> ParseSha1Text(std::string_view text) {
    if (text.size() != kSha1Digits) {
        return std::nullopt;
    }
    Sha1Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return digest;
}

std::optional<std::uint64_t> ParseSizeText(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (kMax - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

DatRomView DatFile::Rom(std::size_t index) const {
    const Entry& e = roms_[index];
    DatRomView view;
    view.game = View(games_[e.game]);
    view.name = View(e.name);
    if (e.flags & kHasSize) {
        view.size = e.size;
    }
    if (e.flags & kHasCrc) {
        view.crc = e.crc;
    }
    if (e.flags & kHasSha1) {
        view.sha1 = e.sha1;
    }
    view.badHash = (e.flags & kBadHash) != 0;
    view.badDump = (e.flags & kBadDump) != 0;
    return view;
}

std::string_view DatFile::RomName(std::size_t index) const {
    return View(roms_[index].name);
}

void DatFile::SetTitle(std::string_view title) {
    title_ = CleanName(title);
}

DatFile::Span DatFile::AppendName(std::string_view name) {
    Span span;
    span.begin = static_cast<std::uint32_t>(text_.size());
    if (IsPlainAscii(name)) {
        text_.append(name);
    } else {
        text_ += CleanName(name);
    }
    span.size = static_cast<std::uint32_t>(text_.size() - span.begin);
    return span;
}

void DatFile::BeginGame(std::string_view name) {
    games_.push_back(AppendName(name));
}

void DatFile::AddRom(const DatRomFields& fields) {
    if (games_.empty()) {
        BeginGame({});
    }
    Entry e;
    e.game = static_cast<std::uint32_t>(games_.size() - 1);
    e.name = AppendName(fields.name);
    if (fields.size) {
        if (const auto size = ParseSizeText(*fields.size)) {
            e.size = *size;
            e.flags |= kHasSize;
        }
    }
    // An empty attribute gives no hash; anything else must be one.
    if (fields.crc && !fields.crc->empty()) {
        if (const auto crc = ParseCrcText(*fields.crc)) {
            e.crc = *crc;
            e.flags |= kHasCrc;
        } else {
            e.flags |= kBadHash;
        }
    }
    if (fields.sha1 && !fields.sha1->empty()) {
        if (const auto sha1 = ParseSha1Text(*fields.sha1)) {
            e.sha1 = *sha1;
            e.flags |= kHasSha1;
        } else {
            e.flags |= kBadHash;
        }
    }
    if (fields.status && EqualsIgnoringAsciiCase(*fields.status, kBadDumpStatus)) {
        e.flags |= kBadDump;
    }
    roms_.push_back(e);
}

void DatFile::Reserve(std::size_t roms) {
    roms_.reserve(roms);
    games_.reserve(roms);
}

void DatFile::Finish() {
    text_.shrink_to_fit();
    games_.shrink_to_fit();
    roms_.shrink_to_fit();
}

}  // namespace zider
