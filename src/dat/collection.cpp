/*
 * Compares a collection's files with the entries of loaded DATs by size, CRC32 and SHA-1, and
 * turns the outcome into datafile XML held in strings. Rows go into HeldFiles first; HaveAndMiss
 * then asks it about each matchable entry and returns one DatHolding per DAT, in the order of the
 * DATs. The fixdat writers index those holdings alongside the same DATs, so both spans must keep
 * that order. UnknownRows and UnknownDatText go the other way, from the rows that no DAT
 * recognises to a DAT listing them.
 */
#include "dat/collection.h"

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <ctime>
#include <tuple>
#include <utility>

#include "core/ascii.h"
#include "core/digest.h"
#include "core/name_text.h"

namespace zider {

namespace {

// Marks each matchable rom of the DAT as had or not, and from that each game. A game is had only
// when all its matchable roms are: with two of three present it adds one to games, none to had,
// and its index to missingGames. The indexes therefore come out in ascending order, and had never
// exceeds games.
template <typename Has>
DatHolding Holding(const DatFile& dat, const Has& has) {
    DatHolding holding;
    holding.romHad.assign(dat.RomCount(), false);
    for (std::size_t g = 0; g < dat.GameCount(); ++g) {
        const auto [first, last] = dat.GameRoms(g);
        bool counted = false;
        bool had = true;
        for (std::size_t r = first; r < last; ++r) {
            const DatRomView rom = dat.Rom(r);
            // Such an entry keeps false in romHad, so false alone does not mean missing; a reader
            // of romHad has to test Matchable as well.
            if (!rom.Matchable()) {
                continue;
            }
            counted = true;
            holding.romHad[r] = has(rom);
            // The loop goes on after the first rom not had, because AppendMissingRoms needs romHad
            // for every matchable rom of the game.
            had = had && holding.romHad[r];
        }
        // A game with no matchable rom still has had == true here; without this test it would
        // count as complete.
        if (counted) {
            ++holding.games;
            if (had) {
                ++holding.had;
            } else {
                holding.missingGames.push_back(g);
            }
        }
    }
    return holding;
}

// An absent value leaves the attribute out, so the output never claims an empty size or hash.
void SetIfGiven(pugi::xml_node& rom, const char* key, const std::string& value) {
    if (!value.empty()) {
        rom.append_attribute(key).set_value(value.c_str());
    }
}

// pugixml writes into a string through this.
struct TextWriter final : pugi::xml_writer {
    // The writer may be called several times for one document, so each piece is appended; the text
    // is complete once save returns.
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

// Whether the Logiqx datafile DTD takes the status: it lists the values it knows.
bool IsDtdStatus(std::string_view status) {
    return status == "baddump" || status == "nodump" || status == "good" || status == "verified";
}

// The missing counted roms of game g, values as the DAT gave them; dtd leaves out a
// status the DTD does not know.
void AppendMissingRoms(pugi::xml_node& game, const DatFile& dat, const DatHolding& holding,
                       std::size_t g, bool dtd) {
    // The holding must have been made from this same DAT, since romHad is indexed by the DAT's own
    // rom numbers.
    const auto [first, last] = dat.GameRoms(g);
    for (std::size_t r = first; r < last; ++r) {
        if (holding.romHad[r] || !dat.Rom(r).Matchable()) {
            continue;
        }
        const DatRomTexts texts = dat.RomTexts(r);
        pugi::xml_node rom = game.append_child("rom");
        rom.append_attribute("name").set_value(texts.name.c_str());
        SetIfGiven(rom, "size", texts.size);
        SetIfGiven(rom, "crc", texts.crc);
        SetIfGiven(rom, "md5", texts.md5);
        SetIfGiven(rom, "sha1", texts.sha1);
        if (!dtd || IsDtdStatus(texts.status)) {
            SetIfGiven(rom, "status", texts.status);
        }
    }
}

std::string DocumentText(const pugi::xml_document& document) {
    TextWriter writer;
    // format_no_declaration only stops pugixml from adding a declaration of its own; the node made
    // by AppendDeclaration is still written, and it is the one that names the encoding.
    document.save(writer, "\t", pugi::format_default | pugi::format_no_declaration,
                  pugi::encoding_utf8);
    return writer.text;
}

void AppendDeclaration(pugi::xml_document& document) {
    // append_child puts the node last, so this must run on the empty document: an XML declaration
    // is valid only at the very start.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
}

constexpr std::string_view kFixDatEnding = " fixdat.xml";
constexpr const char* kAuthor = "Karvel II Zider 5";
// The public identifier the Logiqx datafile DTD is known by, and where it was kept.
constexpr const char* kDoctype =
    "datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\"";

// The declaration, the DTD's doctype and the datafile element the games go in.
pugi::xml_node AppendDatafile(pugi::xml_document& document) {
    AppendDeclaration(document);
    document.append_child(pugi::node_doctype).set_value(kDoctype);
    return document.append_child("datafile");
}

// Room for the ending and a number within the 255 bytes a file name may take.
constexpr std::size_t kNameBytes = 200;

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = ascii::Lower(c);
    }
    return lower;
}

// Windows keeps these names for its devices, with any ending and in any case.
bool IsWindowsDeviceName(std::string_view name) {
    // Only the part before the first dot counts, so "con.tar.gb" is refused like "CON". A name
    // without a dot is taken whole, as substr stops at its end.
    const std::string stem = AsciiLower(name.substr(0, name.find('.')));
    constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
    for (const std::string_view device : kDevices) {
        if (stem == device) {
            return true;
        }
    }
    // The length test comes first, so stem[3] exists: "com1" and "lpt9" match, "com0" and "com10"
    // do not.
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

// Makes one file name, not a path, out of any text: "a/b: c. " becomes "a_b_ c". The steps build
// on each other: the ends are trimmed before the length is measured, and the leading dot and
// device name are judged on the text that is left. The fallback is returned as it stands, so it
// must itself be a usable file name.
std::string SafeFileName(std::string_view name, std::string_view fallback) {
    constexpr std::string_view kRefused = "<>:\"/\\|?*";
    std::string safe;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        safe += (u < 0x20 || u == 0x7F || kRefused.find(c) != kRefused.npos) ? '_' : c;
    }
    const std::size_t first = safe.find_first_not_of(' ');
    // A name of blanks only is erased whole and ends as the fallback.
    safe.erase(0, first == safe.npos ? safe.size() : first);
    while (!safe.empty() && (safe.back() == ' ' || safe.back() == '.')) {
        safe.pop_back();
    }
    if (safe.size() > kNameBytes) {
        std::size_t cut = kNameBytes;
        // Steps back over UTF-8 continuation bytes so that no character is split. With a
        // three-byte character at bytes 199 to 201, safe[200] and not safe[199] is a continuation
        // byte, so the cut moves to 199 and the character goes entirely.
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        safe.resize(cut);
        // The cut may leave what the end of a name must not be.
        while (!safe.empty() && (safe.back() == ' ' || safe.back() == '.')) {
            safe.pop_back();
        }
    }
    // A leading dot would hide the file on Unix-like systems: ".gb" becomes "_gb".
    if (safe.starts_with('.')) {
        safe[0] = '_';
    }
    if (IsWindowsDeviceName(safe)) {
        safe.insert(0, 1, '_');
    }
    return safe.empty() ? std::string(fallback) : safe;
}

// Returns one name per DAT, at the DAT's own index. Names are compared in lower case because some
// file systems hold "GB.xml" and "gb.xml" to be one file; the earlier DAT keeps the plain name, so
// the result depends on the order of the DATs.
std::vector<std::string> UniqueDatNames(std::span<const LoadedDat> dats, std::string_view ending,
                                        bool listNames) {
    std::vector<std::string> names;
    names.reserve(dats.size());
    absl::flat_hash_set<std::string> taken;  // in lower case
    for (const LoadedDat& dat : dats) {
        const bool byList = listNames && !dat.file.ListName().empty();
        const std::string base = SafeFileName(byList ? dat.file.ListName() : DatDisplayName(dat));
        std::string name = base + std::string(ending);
        // Tries numbers from 2 until a name is free: with the ending " fixdat.xml", a second "GB"
        // becomes "GB (2) fixdat.xml". The ending is part of what is compared, and the insert
        // itself reserves the name.
        for (int n = 2; !taken.insert(AsciiLower(name)).second; ++n) {
            name = base + " (" + std::to_string(n) + ")" + std::string(ending);
        }
        names.push_back(std::move(name));
    }
    return names;
}

namespace {

std::string OwnFixDatText(const LoadedDat& loaded, const DatHolding& holding,
                          std::string_view day) {
    const DatFile& dat = loaded.file;
    const std::string datName(DatDisplayName(loaded));
    const std::string date(day);
    pugi::xml_document document;
    pugi::xml_node root = AppendDatafile(document);
    // In the order the DTD gives the header's children.
    pugi::xml_node header = root.append_child("header");
    header.append_child("name").text().set((datName + " fixdat").c_str());
    // The path is bytes in whatever encoding the system gave, so PathText turns it into UTF-8
    // before WithoutControls, which expects that, and before it enters the XML.
    header.append_child("description")
        .text()
        .set(("The games of " + datName + " (" + WithoutControls(PathText(loaded.path)) +
              ") that the collection is missing, with their missing roms")
                 .c_str());
    header.append_child("version").text().set(date.c_str());
    header.append_child("date").text().set(date.c_str());
    header.append_child("author").text().set(kAuthor);
    for (const std::size_t g : holding.missingGames) {
        // A game in missingGames has at least one matchable rom, so its first rom exists and can
        // supply the game's name.
        const std::string name(dat.Rom(dat.GameRoms(g).first).game);
        const std::string_view shortName = dat.GameShortName(g);
        // The name attribute takes the short name when the DAT has one; the description carries
        // the full name either way.
        const std::string filed = shortName.empty() ? name : std::string(shortName);
        pugi::xml_node game = root.append_child("game");
        game.append_attribute("name").set_value(filed.c_str());
        game.append_child("description").text().set(name.c_str());
        AppendMissingRoms(game, dat, holding, g, true);
    }
    return DocumentText(document);
}

}  // namespace

void HeldFiles::Add(const DatQuery& row) {
    const std::optional<std::uint32_t>& crc = row.crc32;
    const std::optional<Sha1Digest>& sha1 = row.sha1;
    // Held under its size and under kAnySize, where an entry without a size looks.
    for (const std::uint64_t size : {row.size, kAnySize}) {
        if (crc) {
            crc_.emplace(size, *crc);
        }
        if (sha1) {
            sha1_.emplace(size, *sha1);
        }
        // The pair is kept on its own so that an entry giving both hashes is matched by one file,
        // not by the CRC32 of one and the SHA-1 of another.
        if (crc && sha1) {
            both_.emplace(size, *crc, *sha1);
        }
    }
}

// Looks in the set that fits the hashes the entry gives. With both, both must match: a file known
// only by its CRC32 does not satisfy it. The entry must have at least one of the two, as the last
// lookup reads sha1 without testing it; Holding asks only about matchable entries.
bool HeldFiles::Has(const DatRomView& rom) const {
    const std::uint64_t size = rom.KeySize();
    if (rom.crc && rom.sha1) {
        return both_.contains(std::make_tuple(size, *rom.crc, *rom.sha1));
    }
    if (rom.crc) {
        return crc_.contains(std::make_pair(size, *rom.crc));
    }
    return sha1_.contains(std::make_pair(size, *rom.sha1));
}

std::vector<DatHolding> HeldFiles::HaveAndMiss(std::span<const LoadedDat> dats) const {
    std::vector<DatHolding> holdings;
    holdings.reserve(dats.size());
    for (const LoadedDat& dat : dats) {
        holdings.push_back(Holding(dat.file, [this](const DatRomView& rom) { return Has(rom); }));
    }
    return holdings;
}

// All rows are added before the first DAT is judged, since an entry counts as had only if its file
// is already held.
std::vector<DatHolding> HaveAndMiss(std::span<const LoadedDat> dats,
                                    std::span<const DatQuery> rows) {
    HeldFiles held;
    for (const DatQuery& row : rows) {
        held.Add(row);
    }
    return held.HaveAndMiss(dats);
}

// Puts the missing games of all DATs under one datafile element, in DAT order and without merging
// games of the same name. It carries no doctype, so statuses outside the DTD's list are kept,
// unlike in OwnFixDatText.
std::string FixDatText(std::span<const LoadedDat> dats, std::span<const DatHolding> holdings) {
    pugi::xml_document document;
    AppendDeclaration(document);
    pugi::xml_node root = document.append_child("datafile");
    pugi::xml_node header = root.append_child("header");
    header.append_child("name").text().set("fixdat");
    header.append_child("description")
        .text()
        .set("The games of the DATs that the collection is missing, with their missing roms");
    // Stops at the shorter span, so a DAT without a holding is passed over.
    for (std::size_t d = 0; d < dats.size() && d < holdings.size(); ++d) {
        const DatFile& dat = dats[d].file;
        for (const std::size_t g : holdings[d].missingGames) {
            const std::string name(dat.Rom(dat.GameRoms(g).first).game);
            pugi::xml_node game = root.append_child("game");
            game.append_attribute("name").set_value(name.c_str());
            game.append_child("description").text().set(name.c_str());
            AppendMissingRoms(game, dat, holdings[d], g, false);
        }
    }
    return DocumentText(document);
}

std::vector<std::string> FixDatFileNames(std::span<const LoadedDat> dats) {
    return UniqueDatNames(dats, kFixDatEnding);
}

std::vector<DatFixDat> PerDatFixDats(std::span<const LoadedDat> dats,
                                     std::span<const DatHolding> holdings, std::string_view day) {
    // Names are made for all DATs, also those with nothing missing, so a DAT's file name does not
    // change when another one becomes complete.
    const std::vector<std::string> names = FixDatFileNames(dats);
    std::vector<DatFixDat> fixdats;
    for (std::size_t d = 0; d < dats.size() && d < holdings.size(); ++d) {
        if (!holdings[d].missingGames.empty()) {
            // The DAT's index goes along because complete DATs are left out, so a position in the
            // result is not a position in dats.
            fixdats.push_back({d, names[d], OwnFixDatText(dats[d], holdings[d], day)});
        }
    }
    return fixdats;
}

std::vector<std::size_t> UnknownRows(const DatLibrary& dats, std::span<const DatQuery> rows) {
    std::vector<std::size_t> unknown;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Without a hash there is nothing to judge the file by, so it is not reported as unknown.
        if (!rows[r].crc32 && !rows[r].sha1) {
            continue;
        }
        const DatCheck check = dats.Judge(rows[r]).check;
        // A known bad dump is still a file some DAT lists; every other verdict counts as unknown.
        if (check != DatCheck::Ok && check != DatCheck::BadDump) {
            unknown.push_back(r);
        }
    }
    return unknown;
}

// Each value in picked must be a valid index into rows, such as UnknownRows returns for the same
// rows.
std::string UnknownDatText(std::span<const DatQuery> rows, std::span<const std::size_t> picked,
                           std::string_view day) {
    const std::string date(day);
    pugi::xml_document document;
    pugi::xml_node root = AppendDatafile(document);
    pugi::xml_node header = root.append_child("header");
    header.append_child("name").text().set("unknown");
    header.append_child("description")
        .text()
        .set("The files of the collection that no DAT loaded knows");
    header.append_child("version").text().set(date.c_str());
    header.append_child("date").text().set(date.c_str());
    header.append_child("author").text().set(kAuthor);
    absl::flat_hash_set<std::string> names;  // in lower case
    absl::flat_hash_set<std::tuple<std::uint64_t, std::uint32_t, Sha1Digest>> dumps;
    for (const std::size_t r : picked) {
        const DatQuery& row = rows[r];
        // Files alike in size and both hashes are listed once, under the name of the first one
        // picked; an absent hash stands as zero in this key.
        if (!dumps.emplace(row.size, row.crc32.value_or(0), row.sha1.value_or(Sha1Digest{}))
                 .second) {
            continue;
        }
        const std::string_view fileName = row.fileName;
        const std::size_t dot = fileName.rfind('.');
        // Only the last ending is dropped: "a.b.gb" gives "a.b". A name whose only dot comes
        // first, such as ".gb", stays whole, as its stem would be empty.
        const std::string stem(dot == 0 || dot == fileName.npos ? fileName
                                                                : fileName.substr(0, dot));
        std::string name = stem;
        // Different dumps may share a stem, for example from two folders; the second "Tetris"
        // becomes "Tetris (2)", while its rom keeps the real file name.
        for (int n = 2; !names.insert(AsciiLower(name)).second; ++n) {
            name = stem + " (" + std::to_string(n) + ")";
        }
        pugi::xml_node game = root.append_child("game");
        game.append_attribute("name").set_value(name.c_str());
        game.append_child("description").text().set(name.c_str());
        pugi::xml_node rom = game.append_child("rom");
        rom.append_attribute("name").set_value(std::string(fileName).c_str());
        rom.append_attribute("size").set_value(std::to_string(row.size).c_str());
        if (row.crc32) {
            rom.append_attribute("crc").set_value(AsciiLower(Crc32Text(*row.crc32)).c_str());
        }
        if (row.sha1) {
            rom.append_attribute("sha1").set_value(AsciiLower(Sha1Text(*row.sha1)).c_str());
        }
    }
    return DocumentText(document);
}

std::string TodayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The two platforms take the arguments in opposite order.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The ten characters of a date like 2001-02-03 and the closing null fit; if they did not,
    // strftime would return 0 and the text would be empty.
    std::array<char, 16> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d", &local);
    return std::string(text.data(), length);
}

// The subtraction cannot wrap, since Holding raises had only together with games: 3 had of 5 reads
// "have 3 of 5 games, 2 missing".
std::string HoldingLine(const LoadedDat& dat, const DatHolding& holding) {
    return std::string(DatDisplayName(dat)) + ": have " + std::to_string(holding.had) + " of " +
           std::to_string(holding.games) + " games, " +
           std::to_string(holding.games - holding.had) + " missing";
}

}  // namespace zider
