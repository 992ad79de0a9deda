// One DAT file in memory: its games and their rom entries, each value checked once
// as it is read, names held back to back in one text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/digest.h"

namespace zider {

using Md5Digest = std::array<std::uint8_t, 16>;

// The largest size a file can have (off_t's); a DAT's size past it is malformed.
inline constexpr std::uint64_t kLargestFileSize = std::numeric_limits<std::int64_t>::max();
// Past every size a file or an entry can have: the key, among sizes, of an entry
// that gives none, which a file of any size may match.
inline constexpr std::uint64_t kAnySize = std::numeric_limits<std::uint64_t>::max();

enum class DatFormat { Logiqx, ClrMamePro, SoftwareList };

// A rom entry as a reader found it: every value as its text, absent when not given.
struct DatRomFields {
    std::string_view name;
    std::optional<std::string_view> size;
    std::optional<std::string_view> crc;
    std::optional<std::string_view> md5;
    std::optional<std::string_view> sha1;
    std::optional<std::string_view> status;
    // MAME's software lists write sizes in hexadecimal after "0x" as well.
    bool hexSizes = false;
};

// A rom entry's values as texts to write again: the hashes in the case the file gave
// them, empty when absent; the size in decimal.
struct DatRomTexts {
    std::string name;
    std::string size;
    std::string crc;
    std::string md5;
    std::string sha1;
    std::string status;
};

// A rom entry as it is held. Views into the DatFile, valid while it lives unchanged.
struct DatRomView {
    std::string_view game;  // the name of the game holding the entry
    std::string_view name;  // the rom's file name
    // Absent when missing or malformed (ParseSizeText): the hashes alone decide then.
    std::optional<std::uint64_t> size;
    // A crc or sha1 that is not hex of its length is absent: the other hash decides.
    std::optional<std::uint32_t> crc;
    std::optional<Sha1Digest> sha1;
    bool badDump = false;  // status "baddump"

    // Only an entry with a hash can ever match a file.
    bool Matchable() const { return crc || sha1; }
    // The size an index keys the entry by: kAnySize when it gives none.
    std::uint64_t KeySize() const { return size.value_or(kAnySize); }
};

class DatFile {
  public:
    DatFormat Format() const { return format_; }
    // The file's own name for itself (the header's name); empty when it gives none.
    const std::string& Title() const { return title_; }
    // A software list's own short name (its name attribute, "gameboy"), the folder
    // MAME looks for its softwares in; empty for the other formats and when absent.
    const std::string& ListName() const { return listName_; }
    std::size_t GameCount() const { return gameCount_; }
    std::size_t RomCount() const { return roms_.size(); }
    DatRomView Rom(std::size_t index) const;
    DatRomTexts RomTexts(std::size_t index) const;
    // The rom entries of game g are the numbers [first, last) of the pair; a game
    // without roms has an empty range.
    std::pair<std::size_t, std::size_t> GameRoms(std::size_t game) const;
    // The game whose range holds rom entry index.
    std::size_t GameOfRom(std::size_t index) const;
    // How many entries can match (DatRomView::Matchable) with a crc, and with a
    // sha1 alone.
    std::size_t MatchableWithCrc() const { return withCrc_; }
    std::size_t MatchableBySha1Alone() const { return sha1Alone_; }
    // The rom entry's file name alone, without building the whole view.
    std::string_view RomName(std::size_t index) const;
    // A software list's short name of game g (its name attribute, which a rebuilder
    // files it under); empty for the other formats and when it has none.
    std::string_view GameShortName(std::size_t game) const;
    // The name of game g, read from its first rom entry; empty for a game without
    // roms, which no row can hold.
    std::string_view GameName(std::size_t game) const;

    // A game and its clones form one title, named by the game none of them is a
    // clone of (a clone of a clone leads on to it). TitleOf gives that game's number;
    // a game that is no clone, or whose cloneof names no game of the file, is its own
    // title. Cloneof ties that close on themselves make the lowest-numbered game of
    // the ring the title. Known once Finish has run.
    std::size_t TitleOf(std::size_t game) const { return titles_.empty() ? game : titles_[game]; }
    // Whether any game is a clone of another game of the file.
    bool HasClones() const { return !titles_.empty(); }

    // Building, as a reader meets the parts in file order. Names are cleaned on the
    // way in: bytes that form no UTF-8 become U+FFFD and control characters spaces,
    // so a name is always one line of well-formed text.
    explicit DatFile(DatFormat format) : format_(format) {}
    void SetTitle(std::string_view title);
    void SetListName(std::string_view name);
    // Later rom entries belong to this game until the next one begins.
    void BeginGame(std::string_view name);
    // A software list's game: kept with its short name as well.
    void BeginGame(std::string_view name, std::string_view shortName);
    // The game begun last is a clone of the game named parent (Logiqx's cloneof
    // attribute, clrmamepro's cloneof key), which may come later in the file.
    void SetCloneOf(std::string_view parent);
    // A rom entry before any game belongs to a game without a name.
    void AddRom(const DatRomFields& fields);
    // Ties each clone to its title and gives back what the estimates reserved well
    // beyond need.
    void Finish();
    // Room for this many entries and their names' bytes (games' included), as a
    // reader counted or guessed them, so that building never copies what it built.
    void Reserve(std::size_t roms, std::size_t nameBytes);

  private:
    static constexpr std::uint16_t kHasSize = 1;
    static constexpr std::uint16_t kHasCrc = 2;
    static constexpr std::uint16_t kHasSha1 = 4;
    static constexpr std::uint16_t kBadDump = 16;
    static constexpr std::uint16_t kHasMd5 = 32;
    // The hex was written in upper case: a fixdat gives it back as it was.
    static constexpr std::uint16_t kUpperCrc = 64;
    static constexpr std::uint16_t kUpperMd5 = 128;
    static constexpr std::uint16_t kUpperSha1 = 256;
    // Distinct status texts a file keeps; beyond them a bad dump's status is kept
    // as "baddump" and any other is dropped.
    static constexpr std::size_t kStatusLimit = 64;

    struct Span {
        std::uint32_t begin = 0;
        std::uint32_t size = 0;
    };
    struct Entry {
        std::uint64_t size = 0;
        Span game;  // held in each entry: a verdict reads one entry, not a game too
        Span name;
        std::uint32_t crc = 0;
        Sha1Digest sha1{};
        Md5Digest md5{};
        std::uint16_t flags = 0;
        std::uint16_t status = 0;  // 0 for none, else 1 + its place in statuses_
    };

    std::uint16_t StatusNumber(std::string_view status, bool badDump);
    void ResolveTitles();

    // extend: the span of the text the name may continue, or null.
    Span AppendName(std::string_view name, const Span* extend);
    std::string_view View(Span span) const {
        return std::string_view(text_).substr(span.begin, span.size);
    }

    DatFormat format_;
    std::string title_;
    std::string listName_;
    std::string text_;
    Span game_;  // of the game being read
    std::size_t gameCount_ = 0;
    std::vector<Entry> roms_;
    // The first entry of each game, so that a game without roms still counts.
    std::vector<std::uint32_t> gameStarts_;
    // Of each game begun with a short name (software lists only), in game order; the
    // other formats keep none.
    std::vector<Span> shortNames_;
    std::vector<std::string> statuses_;
    // Of each game, the game of its title (TitleOf); empty when the file has no clone.
    std::vector<std::uint32_t> titles_;
    // While the file is read: each game's name, and each clone with the name its
    // cloneof gives, held in cloneText_. Finish resolves them and lets them go.
    struct CloneOf {
        std::uint32_t game = 0;
        Span parent;
    };
    std::vector<Span> gameNames_;
    std::vector<CloneOf> clones_;
    std::string cloneText_;
    std::size_t withCrc_ = 0;
    std::size_t sha1Alone_ = 0;
};

// The largest DAT file a load reads; a larger one is refused before it is read. The
// parsed tree of an XML file takes a few times the file's size while it is read.
inline constexpr std::uint64_t kDatByteLimit = std::uint64_t{128} << 20;
// The reason of the error for a DAT past kDatByteLimit, naming the limit.
std::string DatTooLargeText();
// The most the parsed tree of an XML file may take. A real DAT's tree takes about
// twice its size, so every file under kDatByteLimit written as DATs are fits; a file
// of many small elements or attributes (40 bytes or more of tree for each 3 or 4
// bytes of file) is refused once its tree reaches this.
inline constexpr std::size_t kDatParseMemoryLimit = std::size_t{512} << 20;

// Hex of exactly 8 or 40 digits, either case; absent for anything else.
std::optional<std::uint32_t> ParseCrcText(std::string_view text);
std::optional<Sha1Digest> ParseSha1Text(std::string_view text);
std::optional<Md5Digest> ParseMd5Text(std::string_view text);
// Decimal digits alone, at most kLargestFileSize; with hex also "0x" (or "0X") and
// hex digits. Anything else (a sign, a blank, an empty text) is no size.
std::optional<std::uint64_t> ParseSizeText(std::string_view text, bool hex = false);

}  // namespace zider
