#include "dat/dat_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <system_error>

#include "absl/container/flat_hash_map.h"
#include "core/ascii.h"
#include "core/utf8.h"

namespace zider {

namespace {

constexpr std::size_t kCrcDigits = 8;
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
    // char may be signed: without the cast a byte such as 0xE9 would be a negative number and
    // index outside the table.
    return kHexValues[static_cast<unsigned char>(c)];
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Names go into one line of a list and the lister's output: well-formed UTF-8,
// every control character a space.
std::string CleanName(std::string_view raw) {
    // Repair comes first, so the replacement below works on well-formed text. A control character
    // is a single byte that is never part of a longer UTF-8 sequence, so putting a space there
    // keeps the text well-formed.
    std::string name = utf8::IsValid(raw) ? std::string(raw) : utf8::Repair(raw);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); },
        ' ');
    return name;
}

// Tells AppendName that a name needs no cleaning, which spares the common name a temporary copy.
bool IsPlainAscii(std::string_view raw) {
    return std::all_of(raw.begin(), raw.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x80 && !IsControl(u);
    });
}

template <typename Digest>
std::optional<Digest> ParseDigest(std::string_view text) {
    // Two digits for each byte, no more and no less: 32 for an Md5Digest, 40 for a Sha1Digest. The
    // loop below relies on this for its reads.
    if (text.size() != 2 * Digest().size()) {
        return std::nullopt;
    }
    Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "a7" gives high 10 and low 7, so the byte is 10 * 16 + 7 = 167.
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return digest;
}

// Whether hex text was written in upper case: any letter among its digits decides.
bool IsUpperHex(std::string_view text) {
    // Text of digits alone counts as lower case, which writes it back just the same.
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'F'; });
}

std::string HexText(std::span<const std::uint8_t> bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

}  // namespace

std::string DatTooLargeText() {
    return "larger than " + std::to_string(kDatByteLimit >> 20) + " MiB";
}

std::optional<std::uint32_t> ParseCrcText(std::string_view text) {
    if (text.size() != kCrcDigits) {
        // With exactly eight digits of 4 bits each, the shifts below fill the 32 bits and push
        // none out.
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
    return ParseDigest<Sha1Digest>(text);
}

std::optional<Md5Digest> ParseMd5Text(std::string_view text) {
    return ParseDigest<Md5Digest>(text);
}

std::optional<std::uint64_t> ParseSizeText(std::string_view text, bool hex) {
    int base = 10;
    if (hex && (text.starts_with("0x") || text.starts_with("0X"))) {
        text.remove_prefix(2);
        base = 16;
    }
    // Digits alone: from_chars takes no sign, blank or prefix for an unsigned
    // value, and fails on an empty text and on a value past 64 bits. No file is
    // larger than kLargestFileSize, which keeps kAnySize apart from every size.
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value, base);
    if (failure != std::errc() || stop != end || value > kLargestFileSize) {
        return std::nullopt;
    }
    return value;
}

// index must be below RomCount(); it is not checked. The names are views into text_, the other
// values copies.
DatRomView DatFile::Rom(std::size_t index) const {
    const Entry& e = roms_[index];
    DatRomView view;
    view.game = View(e.game);
    view.name = View(e.name);
    // The flags say what is present, not the values: a size of 0 or a crc of 00000000 is a real
    // value.
    if (e.flags & kHasSize) {
        view.size = e.size;
    }
    if (e.flags & kHasCrc) {
        view.crc = e.crc;
    }
    if (e.flags & kHasSha1) {
        view.sha1 = e.sha1;
    }
    view.badDump = (e.flags & kBadDump) != 0;
    return view;
}

DatRomTexts DatFile::RomTexts(std::size_t index) const {
    const Entry& e = roms_[index];
    DatRomTexts texts;
    texts.name = View(e.name);
    if (e.flags & kHasSize) {
        // Written from the number, so a size read as "0x10" comes out as "16".
        texts.size = std::to_string(e.size);
    }
    if (e.flags & kHasCrc) {
        // Highest byte first, the order the digits were read in: 0x0012ABCD becomes 00 12 AB CD
        // and keeps its leading zeros.
        const std::array<std::uint8_t, 4> crc = {
            static_cast<std::uint8_t>(e.crc >> 24), static_cast<std::uint8_t>(e.crc >> 16),
            static_cast<std::uint8_t>(e.crc >> 8), static_cast<std::uint8_t>(e.crc)};
        texts.crc = HexText(crc, (e.flags & kUpperCrc) != 0);
    }
    if (e.flags & kHasMd5) {
        texts.md5 = HexText(e.md5, (e.flags & kUpperMd5) != 0);
    }
    if (e.flags & kHasSha1) {
        texts.sha1 = HexText(e.sha1, (e.flags & kUpperSha1) != 0);
    }
    if (e.status != 0) {
        texts.status = statuses_[e.status - 1];
    }
    return texts;
}

std::pair<std::size_t, std::size_t> DatFile::GameRoms(std::size_t game) const {
    const std::size_t first = gameStarts_[game];
    // A game ends where the next one starts, the last one at the end of roms_. With starts 0, 3, 3
    // and five entries the games are [0, 3), [3, 3) and [3, 5).
    return {first, game + 1 < gameStarts_.size() ? gameStarts_[game + 1] : roms_.size()};
}

std::size_t DatFile::GameOfRom(std::size_t index) const {
    // A game without roms starts where the next one does: the last game starting at
    // or before the entry is the one holding it.
    const auto after = std::upper_bound(gameStarts_.begin(), gameStarts_.end(), index);
    return static_cast<std::size_t>(after - gameStarts_.begin()) - 1;
}

std::uint16_t DatFile::StatusNumber(std::string_view status, bool badDump) {
    std::string text = CleanName(status);
    if (statuses_.size() >= kStatusLimit) {
        if (!badDump) {
            return 0;
        }
        // A full list still takes a bad dump, under this one spelling, so it grows by one text at
        // most.
        text = kBadDumpStatus;
    }
    const auto known = std::find(statuses_.begin(), statuses_.end(), text);
    if (known != statuses_.end()) {
        return static_cast<std::uint16_t>(known - statuses_.begin() + 1);
    }
    statuses_.push_back(std::move(text));
    return static_cast<std::uint16_t>(statuses_.size());
}

std::string_view DatFile::RomName(std::size_t index) const {
    return View(roms_[index].name);
}

void DatFile::SetListName(std::string_view name) {
    listName_ = CleanName(name);
}

void DatFile::SetTitle(std::string_view title) {
    title_ = CleanName(title);
}

DatFile::Span DatFile::AppendName(std::string_view name, const Span* extend) {
    std::string cleaned;
    std::string_view clean = name;
    if (!IsPlainAscii(name)) {
        // cleaned owns the bytes that clean then views, so it has to live until the append.
        cleaned = CleanName(name);
        clean = cleaned;
    }
    // Most rom names are their game's name and an ending: when the game's name is
    // the last text held, the rom's name is that text continued.
    if (extend != nullptr && extend->begin + extend->size == text_.size() &&
        clean.starts_with(View(*extend))) {
        // With the game "Foo" at 10 as the last text, "Foo.bin" adds just ".bin" and gets the span
        // {10, 7}. A following "Foo.cue" finds the text ending at 17, not 13, and is stored whole.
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
    gameStarts_.push_back(static_cast<std::uint32_t>(roms_.size()));
    gameNames_.push_back(game_);
    ++gameCount_;
}

void DatFile::SetCloneOf(std::string_view parent) {
    if (gameCount_ == 0 || parent.empty()) {
        return;
    }
    // Cleaned as the game names are, so that it compares with them as written.
    const std::string clean = CleanName(parent);
    const Span span{static_cast<std::uint32_t>(cloneText_.size()),
                    static_cast<std::uint32_t>(clean.size())};
    cloneText_.append(clean);
    clones_.push_back({static_cast<std::uint32_t>(gameCount_ - 1), span});
}

std::string_view DatFile::GameName(std::size_t game) const {
    const auto [first, last] = GameRoms(game);
    return first < last ? View(roms_[first].game) : std::string_view();
}

void DatFile::ResolveTitles() {
    constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();
    // A name given to several games leads to the first of them.
    absl::flat_hash_map<std::string_view, std::uint32_t> byName;
    byName.reserve(gameNames_.size());
    for (std::uint32_t g = 0; g < gameNames_.size(); ++g) {
        byName.try_emplace(View(gameNames_[g]), g);
    }
    std::vector<std::uint32_t> parent(gameCount_);
    for (std::uint32_t g = 0; g < gameCount_; ++g) {
        parent[g] = g;
    }
    bool anyClone = false;
    for (const CloneOf& clone : clones_) {
        const auto found =
            byName.find(std::string_view(cloneText_).substr(clone.parent.begin, clone.parent.size));
        if (found != byName.end() && found->second != clone.game) {
            parent[clone.game] = found->second;
            anyClone = true;
        }
    }
    if (!anyClone) {
        return;
    }
    // Each walk up the parents stops at a game whose title is known or at one it met
    // before, which closes a ring; every game it passed takes the same title.
    titles_.assign(gameCount_, kUnset);
    std::vector<std::uint32_t> walked(gameCount_, kUnset);
    std::vector<std::uint32_t> path;
    for (std::uint32_t g = 0; g < gameCount_; ++g) {
        path.clear();
        std::uint32_t at = g;
        while (titles_[at] == kUnset && walked[at] != g) {
            walked[at] = g;
            path.push_back(at);
            at = parent[at];
        }
        std::uint32_t title = titles_[at];
        if (title == kUnset) {
            title = *std::min_element(std::find(path.begin(), path.end(), at), path.end());
        }
        for (const std::uint32_t p : path) {
            titles_[p] = title;
        }
    }
}

void DatFile::BeginGame(std::string_view name, std::string_view shortName) {
    // Every game before this one had none.
    shortNames_.resize(gameCount_);
    BeginGame(name);
    shortNames_.push_back(AppendName(shortName, nullptr));
}

std::string_view DatFile::GameShortName(std::size_t game) const {
    return game < shortNames_.size() ? View(shortNames_[game]) : std::string_view();
}

void DatFile::AddRom(const DatRomFields& fields) {
    if (gameCount_ == 0) {
        // Without this the entry would lie in no range that GameRoms gives.
        BeginGame({});
    }
    Entry e;
    e.game = game_;
    e.name = AppendName(fields.name, &game_);
    if (fields.size) {
        if (const auto size = ParseSizeText(*fields.size, fields.hexSizes)) {
            e.size = *size;
            e.flags |= kHasSize;
        }
    }
    // A hash that is not well-formed (empty, short, long, not hex) is no hash: a
    // slip in one of them leaves the entry to the other, as a missing one would.
    if (fields.crc) {
        if (const auto crc = ParseCrcText(*fields.crc)) {
            e.crc = *crc;
            // The number no longer shows the case of its letters, so a flag keeps it for RomTexts.
            e.flags |= kHasCrc | (IsUpperHex(*fields.crc) ? kUpperCrc : 0);
        }
    }
    if (fields.sha1) {
        if (const auto sha1 = ParseSha1Text(*fields.sha1)) {
            e.sha1 = *sha1;
            e.flags |= kHasSha1 | (IsUpperHex(*fields.sha1) ? kUpperSha1 : 0);
        }
    }
    // An md5 plays no part in a verdict: one that is not well-formed is left out.
    if (fields.md5) {
        if (const auto md5 = ParseMd5Text(*fields.md5)) {
            e.md5 = *md5;
            e.flags |= kHasMd5 | (IsUpperHex(*fields.md5) ? kUpperMd5 : 0);
        }
    }
    if (fields.status) {
        // The flag is set from the raw text, so the verdict does not depend on what StatusNumber
        // keeps.
        if (ascii::EqualsIgnoringCase(*fields.status, kBadDumpStatus)) {
            e.flags |= kBadDump;
        }
        e.status = StatusNumber(*fields.status, (e.flags & kBadDump) != 0);
    }
    roms_.push_back(e);
    const DatRomView view = Rom(roms_.size() - 1);
    if (view.Matchable()) {
        // An entry with both hashes counts under crc alone, the same choice DatLibrary::Reindex
        // makes when it reserves and fills its indexes.
        ++(view.crc ? withCrc_ : sha1Alone_);
    }
}

void DatFile::Reserve(std::size_t roms, std::size_t nameBytes) {
    roms_.reserve(roms);
    text_.reserve(nameBytes);
}

void DatFile::Finish() {
    if (!clones_.empty()) {
        ResolveTitles();
    }
    gameNames_ = {};
    clones_ = {};
    cloneText_ = {};
    // A copy costs a moment; holding a quarter more than needed for the life of the
    // list costs more.
    if (text_.capacity() - text_.size() > text_.size() / 4) {
        text_.shrink_to_fit();
    }
    if (roms_.capacity() - roms_.size() > roms_.size() / 4) {
        roms_.shrink_to_fit();
    }
    if (gameStarts_.capacity() - gameStarts_.size() > gameStarts_.size() / 4) {
        gameStarts_.shrink_to_fit();
    }
    if (shortNames_.capacity() - shortNames_.size() > shortNames_.size() / 4) {
        shortNames_.shrink_to_fit();
    }
}

}  // namespace zider
