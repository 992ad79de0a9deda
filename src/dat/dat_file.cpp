#include "dat/dat_file.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/ascii.h"
#include "core/utf8.h"

namespace zider {

namespace {

constexpr std::size_t kCrcDigits = 8;
constexpr std::size_t kSha1Digits = 40;
constexpr std::string_view kBadDumpStatus = "baddump";

// The value of each hex digit, either case; -1 for every other byte.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int d = 0; d < 10; ++d) {
        values[static_cast<std::size_t>('0' + d)] = static_cast<std::int8_t>(d);
    }
    for (int d = 0; d < 6; ++d) {
        values[static_cast<std::size_t>('a' + d)] = static_cast<std::int8_t>(10 + d);
        values[static_cast<std::size_t>('A' + d)] = static_cast<std::int8_t>(10 + d);
    }
    return values;
}();

int HexValue(char c) {
    return kHexValues[static_cast<unsigned char>(c)];
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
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
    view.game = View(e.game);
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

DatFile::Span DatFile::AppendName(std::string_view name, const Span* extend) {
    std::string cleaned;
    std::string_view clean = name;
    if (!IsPlainAscii(name)) {
        cleaned = CleanName(name);
        clean = cleaned;
    }
    // Most rom names are their game's name and an ending: when the game's name is
    // the last text held, the rom's name is that text continued.
    if (extend != nullptr && extend->begin + extend->size == text_.size() &&
        clean.starts_with(View(*extend))) {
        text_.append(clean.substr(extend->size));
        return {extend->begin, static_cast<std::uint32_t>(clean.size())};
    }
    Span span;
    span.begin = static_cast<std::uint32_t>(text_.size());
    text_.append(clean);
    span.size = static_cast<std::uint32_t>(clean.size());
    return span;
}

void DatFile::BeginGame(std::string_view name) {
    game_ = AppendName(name, nullptr);
    ++gameCount_;
}

void DatFile::AddRom(const DatRomFields& fields) {
    if (gameCount_ == 0) {
        BeginGame({});
    }
    Entry e;
    e.game = game_;
    e.name = AppendName(fields.name, &game_);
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
    if (fields.status && ascii::EqualsIgnoringCase(*fields.status, kBadDumpStatus)) {
        e.flags |= kBadDump;
    }
    roms_.push_back(e);
    const DatRomView view = Rom(roms_.size() - 1);
    if (view.Matchable()) {
        ++(view.crc ? withCrc_ : sha1Alone_);
    }
}

void DatFile::Reserve(std::size_t roms, std::size_t nameBytes) {
    roms_.reserve(roms);
    text_.reserve(nameBytes);
}

void DatFile::Finish() {
    // A copy costs a moment; holding a quarter more than needed for the life of the
    // list costs more.
    if (text_.capacity() - text_.size() > text_.size() / 4) {
        text_.shrink_to_fit();
    }
    if (roms_.capacity() - roms_.size() > roms_.size() / 4) {
        roms_.shrink_to_fit();
    }
}

}  // namespace zider
