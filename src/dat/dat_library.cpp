#include "dat/dat_library.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>
#include <tuple>
#include <utility>

#include "core/ascii.h"
#include "core/paths.h"
#include "dat/dat_reader.h"
#include "files/archive.h"
#include "files/native_path.h"
#include "files/whole_file.h"
#include "files/whole_members.h"

namespace zider {

namespace {

constexpr std::string_view kFolderName = "dat";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::uint32_t kNoEntry = std::numeric_limits<std::uint32_t>::max();

bool IsDatName(std::string_view name) {
    return ascii::EndsWithIgnoringCase(name, ".dat") || ascii::EndsWithIgnoringCase(name, ".xml");
}

std::uint64_t Sha1Prefix(const Sha1Digest& digest) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < sizeof prefix; ++i) {
        prefix = (prefix << 8) | digest[i];
    }
    return prefix;
}

bool IsXmlStart(std::string_view bytes) {
    // UTF-16 and UTF-32 start with a byte order mark or with zero bytes beside the
    // "<"; the XML reader tells those encodings apart.
    using namespace std::string_view_literals;
    // A clrmamepro file may be saved as UTF-16 too: its mark then leads to a word.
    for (const std::string_view start :
         {"\xFF\xFE<\0"sv, "\xFE\xFF\0<"sv, "<\0"sv, "\0<"sv, "\0\0\0<"sv}) {
        if (bytes.starts_with(start)) {
            return true;
        }
    }
    if (bytes.starts_with(kUtf8Bom)) {
        bytes.remove_prefix(kUtf8Bom.size());
    }
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

// Mixes a key into a well-spread slot number (the finaliser of MurmurHash3).
std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}

std::uint64_t KeyHash(std::uint64_t size, std::uint64_t hash) {
    return Mix(size * 0x9E3779B97F4A7C15ULL ^ hash);
}

// Slots in a table of a power-of-two size, at most two thirds full so that a probe
// for a missing key ends soon.
template <typename Slot>
std::vector<Slot> EmptyTable(std::size_t keys) {
    return keys == 0 ? std::vector<Slot>() : std::vector<Slot>(std::bit_ceil(keys + keys / 2 + 1));
}

}  // namespace

DatRead ReadDat(std::string bytes) {
    if (IsXmlStart(bytes)) {
        return ReadLogiqx(std::move(bytes));
    }
    return ReadClrMamePro(bytes);
}

std::variant<DatFile, Error> ReadDatFile(const std::string& path) {
    auto bytes = ReadWholeFile(path, kDatByteLimit);
    if (auto* error = std::get_if<Error>(&bytes)) {
        if (error->what == Failure::TooLarge) {
            error->reason = DatTooLargeText();
        }
        return std::move(*error);
    }
    DatRead read = ReadDat(std::move(std::get<std::string>(bytes)));
    if (auto* error = std::get_if<Error>(&read)) {
        error->path = path;
    }
    return read;
}

bool IsDatFileName(std::string_view name) {
    return IsDatName(name) || IsArchiveName(name) || IsGzipName(name);
}

std::vector<std::variant<LoadedDat, Error>> ReadDats(const std::string& path) {
    std::vector<std::variant<LoadedDat, Error>> dats;
    const std::string_view fileName = FileNameOf(path);
    if (!IsArchiveName(fileName) && !IsGzipName(fileName)) {
        auto read = ReadDatFile(path);
        if (auto* error = std::get_if<Error>(&read)) {
            dats.emplace_back(std::move(*error));
        } else {
            dats.emplace_back(LoadedDat{path, std::move(std::get<DatFile>(read))});
        }
        return dats;
    }
    const bool gzip = IsGzipName(fileName);
    WholeMembers packed = ReadWholeMembers(
        path, [gzip](std::string_view name) { return gzip || IsDatName(name); }, kDatByteLimit);
    for (WholeMember& member : packed.members) {
        if (!member.taken) {
            dats.emplace_back(Error{Failure::Format, member.path, {}});
            continue;
        }
        if (member.error) {
            dats.emplace_back(std::move(*member.error));
            continue;
        }
        DatRead read = ReadDat(std::move(member.bytes));
        if (auto* error = std::get_if<Error>(&read)) {
            error->path = member.path;
            dats.emplace_back(std::move(*error));
        } else {
            dats.emplace_back(LoadedDat{member.path, std::move(std::get<DatFile>(read))});
        }
    }
    if (packed.error) {
        dats.emplace_back(std::move(*packed.error));
    }
    return dats;
}

std::string_view DatDisplayName(const LoadedDat& dat) {
    if (!dat.file.Title().empty()) {
        return dat.file.Title();
    }
    std::string_view name = FileNameOf(dat.path);
    if (const std::size_t member = name.rfind(kMemberSeparator); member != name.npos) {
        name.remove_prefix(member + 1);
    }
    return MemberFileName(name);
}

std::vector<std::string> DatFilesIn(const std::string& folder, std::optional<Error>& error) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> found;  // file name, path
    std::error_code ec;
    const fs::path root = NativePath(folder);
    if (!fs::is_directory(root, ec)) {
        return {};
    }
    fs::directory_iterator it(root, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = PathString(it->path().filename());
        std::error_code kind;
        if (!IsDatFileName(name) || it->is_directory(kind)) {
            continue;
        }
        found.emplace_back(name, JoinPath(folder, name));
    }
    if (ec) {
        error = Error{Failure::Open, folder, ec.message()};
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& f : found) {
        paths.push_back(std::move(f.second));
    }
    return paths;
}

std::string DatFolderPath(std::string_view programFolder) {
    return JoinPath(programFolder, kFolderName);
}

std::vector<Error> DatLibrary::LoadFolder(const std::string& folder) {
    std::vector<Error> errors;
    if (loaded_) {
        return errors;
    }
    // Set first: a folder that cannot be read is told once, not at every drop.
    loaded_ = true;
    files_.clear();
    std::optional<Error> listing;
    for (const std::string& path : DatFilesIn(folder, listing)) {
        for (auto& read : ReadDats(path)) {
            if (auto* error = std::get_if<Error>(&read)) {
                errors.push_back(std::move(*error));
            } else {
                files_.push_back(std::move(std::get<LoadedDat>(read)));
            }
        }
    }
    if (listing) {
        errors.insert(errors.begin(), std::move(*listing));
    }
    Reindex();
    return errors;
}

std::optional<Error> DatLibrary::LoadFile(const std::string& path) {
    loaded_ = true;
    auto read = ReadDatFile(path);
    if (auto* error = std::get_if<Error>(&read)) {
        return std::move(*error);
    }
    Add(path, std::move(std::get<DatFile>(read)));
    return std::nullopt;
}

std::vector<Error> DatLibrary::Load(const std::string& path) {
    loaded_ = true;
    std::vector<Error> errors;
    for (auto& read : ReadDats(path)) {
        if (auto* error = std::get_if<Error>(&read)) {
            errors.push_back(std::move(*error));
        } else {
            files_.push_back(std::move(std::get<LoadedDat>(read)));
        }
    }
    Reindex();
    return errors;
}

void DatLibrary::Add(std::string path, DatFile file) {
    loaded_ = true;
    files_.push_back({std::move(path), std::move(file)});
    Reindex();
}

void DatLibrary::ArmReload() {
    loaded_ = false;
    // Swapped out, not cleared: a reload of fewer files must not keep the memory of more.
    std::vector<LoadedDat>().swap(files_);
    Reindex();
}

void DatLibrary::Reindex() {
    firstEntry_.clear();
    std::vector<KeySlot>().swap(crcSlots_);
    std::vector<KeySlot>().swap(sha1Slots_);
    std::vector<std::uint32_t>().swap(nextSame_);
    std::vector<std::uint32_t>().swap(nameSlots_);
    std::size_t total = 0;
    std::size_t withCrc = 0;
    std::size_t sha1Alone = 0;
    for (const LoadedDat& dat : files_) {
        firstEntry_.push_back(static_cast<std::uint32_t>(total));
        total += dat.file.RomCount();
        withCrc += dat.file.MatchableWithCrc();
        sha1Alone += dat.file.MatchableBySha1Alone();
    }
    if (total == 0) {
        return;
    }
    nameSlots_ = EmptyTable<std::uint32_t>(total);
    crcSlots_ = EmptyTable<KeySlot>(withCrc);
    sha1Slots_ = EmptyTable<KeySlot>(sha1Alone);
    nextSame_.assign(total, 0);
    // The last entry of each slot's chain, while the chains are built.
    std::vector<std::uint32_t> crcTails(crcSlots_.size());
    std::vector<std::uint32_t> sha1Tails(sha1Slots_.size());

    const std::size_t nameMask = nameSlots_.size() - 1;
    std::uint32_t entry = 0;
    for (const LoadedDat& dat : files_) {
        for (std::size_t r = 0; r < dat.file.RomCount(); ++r, ++entry) {
            const DatRomView rom = dat.file.Rom(r);
            std::size_t slot = NameSlot(rom.name);
            while (nameSlots_[slot] != 0 && EntryName(nameSlots_[slot] - 1) != rom.name) {
                slot = (slot + 1) & nameMask;
            }
            // An occupied slot holds the name of an earlier entry, which wins.
            if (nameSlots_[slot] == 0) {
                nameSlots_[slot] = entry + 1;
            }
            if (!rom.Matchable()) {
                continue;
            }
            // An entry with a crc is found by it and checked for its sha1; one with
            // a sha1 alone is found by that.
            std::vector<KeySlot>& table = rom.crc ? crcSlots_ : sha1Slots_;
            std::vector<std::uint32_t>& tails = rom.crc ? crcTails : sha1Tails;
            const std::uint64_t hash = rom.crc ? std::uint64_t{*rom.crc} : Sha1Prefix(*rom.sha1);
            const std::size_t mask = table.size() - 1;
            std::size_t at = KeyHash(*rom.size, hash) & mask;
            while (table[at].entry != 0 &&
                   (table[at].size != *rom.size || table[at].hash != hash)) {
                at = (at + 1) & mask;
            }
            if (table[at].entry == 0) {
                table[at] = {*rom.size, hash, entry + 1};
            } else {
                nextSame_[tails[at]] = entry + 1;
            }
            tails[at] = entry;
        }
    }
}

std::uint32_t DatLibrary::FirstWithKey(const std::vector<KeySlot>& table, std::uint64_t size,
                                       std::uint64_t hash) const {
    if (table.empty()) {
        return 0;
    }
    const std::size_t mask = table.size() - 1;
    for (std::size_t at = KeyHash(size, hash) & mask; table[at].entry != 0; at = (at + 1) & mask) {
        if (table[at].size == size && table[at].hash == hash) {
            return table[at].entry;
        }
    }
    return 0;
}

std::pair<std::size_t, std::size_t> DatLibrary::Locate(std::uint32_t entry) const {
    const auto after = std::upper_bound(firstEntry_.begin(), firstEntry_.end(), entry);
    const auto file = static_cast<std::size_t>(after - firstEntry_.begin()) - 1;
    return {file, entry - firstEntry_[file]};
}

DatRomView DatLibrary::Entry(std::uint32_t entry) const {
    const auto [file, rom] = Locate(entry);
    return files_[file].file.Rom(rom);
}

std::string_view DatLibrary::EntryName(std::uint32_t entry) const {
    const auto [file, rom] = Locate(entry);
    return files_[file].file.RomName(rom);
}

std::size_t DatLibrary::NameSlot(std::string_view name) const {
    // The standard hash of text mixes every bit into the low ones the mask keeps.
    return std::hash<std::string_view>{}(name) & (nameSlots_.size() - 1);
}

DatVerdict DatLibrary::Judge(const DatQuery& query) const {
    if (files_.empty()) {
        return {};
    }
    const std::optional<std::uint32_t> crc = ParseCrcText(query.crc32);
    const std::optional<Sha1Digest> sha1 = ParseSha1Text(query.sha1);
    if (!crc && !sha1) {
        return {};
    }

    std::uint32_t best = kNoEntry;
    if (crc) {
        // Chains run in load order: the first whose sha1 agrees is the earliest.
        for (std::uint32_t e = FirstWithKey(crcSlots_, query.size, *crc); e != 0;
             e = nextSame_[e - 1]) {
            const DatRomView rom = Entry(e - 1);
            if (!rom.sha1 || (sha1 && *rom.sha1 == *sha1)) {
                best = e - 1;
                break;
            }
        }
    }
    if (sha1) {
        for (std::uint32_t e = FirstWithKey(sha1Slots_, query.size, Sha1Prefix(*sha1));
             e != 0 && e - 1 < best; e = nextSame_[e - 1]) {
            if (*Entry(e - 1).sha1 == *sha1) {
                best = e - 1;
                break;
            }
        }
    }
    if (best != kNoEntry) {
        const DatRomView rom = Entry(best);
        return {rom.badDump ? DatCheck::BadDump : DatCheck::Ok, rom.game};
    }

    // A file without entries (a game without roms) has no table at all.
    if (nameSlots_.empty()) {
        return {DatCheck::Unknown, {}};
    }
    const std::size_t mask = nameSlots_.size() - 1;
    for (std::size_t slot = NameSlot(query.fileName); nameSlots_[slot] != 0;
         slot = (slot + 1) & mask) {
        const std::uint32_t named = nameSlots_[slot] - 1;
        if (EntryName(named) == query.fileName) {
            return {DatCheck::Bad, Entry(named).game};
        }
    }
    return {DatCheck::Unknown, {}};
}

}  // namespace zider
