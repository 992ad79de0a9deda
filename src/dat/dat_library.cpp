#include "dat/dat_library.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>
#include <tuple>
#include <utility>

#include "absl/hash/hash.h"
#include "core/ascii.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "dat/dat_reader.h"
#include "files/archive.h"
#include "files/native_path.h"
#include "files/rom_names.h"
#include "files/whole_file.h"

namespace zider {

namespace {

constexpr std::string_view kFolderName = "dat";
// Being the largest value, it also compares above every real entry number, which Judge relies on.
constexpr std::uint32_t kNoEntry = std::numeric_limits<std::uint32_t>::max();

// The first eight bytes, highest first, serve as an index key. Different digests can share them,
// so a hit must still be compared in full.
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
        // The sv literals keep their zero bytes; as plain C strings they would end at the first
        // one.
        if (bytes.starts_with(start)) {
            return true;
        }
    }
    if (bytes.starts_with(utf8::kByteOrderMark)) {
        bytes.remove_prefix(utf8::kByteOrderMark.size());
    }
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    // Text that is empty or all blanks has no first character and goes to the clrmamepro reader.
    return first != std::string_view::npos && bytes[first] == '<';
}

}  // namespace

DatRead ReadDat(std::string bytes, std::size_t parseMemoryLimit) {
    if (IsXmlStart(bytes)) {
        return ReadLogiqx(std::move(bytes), parseMemoryLimit);
    }
    return ReadClrMamePro(bytes);
}

namespace {

// The DAT of one file's or member's bytes; its error names path. Running out of
// memory while it is parsed is the DAT's own failure, not the file's size.
std::variant<LoadedDat, Error> ParsedDat(const std::string& path, std::string bytes) {
    try {
        DatRead read = ReadDat(std::move(bytes));
        if (auto* error = std::get_if<Error>(&read)) {
            error->path = path;
            return std::move(*error);
        }
        return LoadedDat{path, std::move(std::get<DatFile>(read))};
    } catch (const std::bad_alloc&) {
        return Error{Failure::OutOfMemory, path, {}};
    }
}

std::variant<LoadedDat, Error> LooseDat(const std::string& path) {
    try {
        auto bytes = ReadWholeFile(path, kDatByteLimit);
        if (auto* error = std::get_if<Error>(&bytes)) {
            if (error->what == Failure::TooLarge) {
                error->reason = DatTooLargeText();
            }
            return std::move(*error);
        }
        return ParsedDat(path, std::move(std::get<std::string>(bytes)));
    } catch (const std::bad_alloc&) {
        return Error{Failure::OutOfMemory, path, {}};
    }
}

}  // namespace

std::variant<DatFile, Error> ReadDatFile(const std::string& path) {
    auto read = LooseDat(path);
    if (auto* error = std::get_if<Error>(&read)) {
        return std::move(*error);
    }
    return std::move(std::get<LoadedDat>(read).file);
}

std::vector<std::variant<LoadedDat, Error>> ReadDats(const std::string& path) {
    std::vector<std::variant<LoadedDat, Error>> dats;
    const std::string_view fileName = FileNameOf(path);
    if (!IsArchiveName(fileName) && !IsGzipName(fileName)) {
        dats.push_back(LooseDat(path));
        return dats;
    }
    // Each member is parsed as soon as it is read, so only one member's bytes are
    // ever held. A gzip file names nothing of its own to choose by.
    const bool gzip = IsGzipName(fileName);
    auto damage = ReadArchiveWhole(
        path, gzip ? Packing::Gzip : Packing::Archive,
        [gzip](std::string_view name) { return gzip || IsDatName(name); },
        [&dats](const ArchiveMember& member, WholeRead read) {
            if (auto* error = std::get_if<Error>(&read)) {
                dats.emplace_back(std::move(*error));
            } else {
                dats.push_back(ParsedDat(member.rowPath, std::move(std::get<std::string>(read))));
            }
            return true;
        },
        kDatByteLimit);
    if (damage) {
        dats.emplace_back(std::move(*damage));
    }
    return dats;
}

RomNameRule::SetPtr SoftwareRomNames(const DatLibrary& dats) {
    std::shared_ptr<RomNameSet> names;
    for (const LoadedDat& loaded : dats.Files()) {
        const DatFile& dat = loaded.file;
        if (dat.Format() != DatFormat::SoftwareList) {
            continue;
        }
        if (names == nullptr) {
            names = std::make_shared<RomNameSet>();
        }
        names->reserve(names->size() + dat.RomCount());
        for (std::size_t r = 0; r < dat.RomCount(); ++r) {
            std::string name(dat.RomName(r));
            for (char& c : name) {
                c = ascii::Lower(c);
            }
            names->insert(std::move(name));
        }
    }
    return names;
}

// The result is a view into dat and must not outlive it.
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
        // A folder that does not exist is no error: the list is empty and error stays as it was.
        return {};
    }
    fs::directory_iterator it(root, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = PathString(it->path().filename());
        // A code of its own, so that failing to ask about one entry does not end the loop through
        // ec. Such an entry counts as a file and is left for the read to report.
        std::error_code kind;
        if (!IsDatFileName(name) || it->is_directory(kind)) {
            continue;
        }
        found.emplace_back(name, JoinPath(folder, name));
    }
    // A listing that breaks off sets the error, but the files found until then are still returned.
    if (ec) {
        error = Error{Failure::Open, folder, ec.message()};
    }
    // A directory lists in no promised order. Sorting by file name fixes the load order, and with
    // it which of two equal entries wins.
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

void DatLibrary::Take(const std::string& path, std::vector<Error>& errors) {
    const std::size_t before = files_.size();
    try {
        for (auto& read : ReadDats(path)) {
            if (auto* error = std::get_if<Error>(&read)) {
                errors.push_back(std::move(*error));
            } else {
                files_.push_back(std::move(std::get<LoadedDat>(read)));
            }
        }
    } catch (const std::bad_alloc&) {
        // Each DAT is guarded as it is read; what is left is the list of them.
        files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(before), files_.end());
        errors.push_back(Error{Failure::OutOfMemory, path, {}});
    }
}

void DatLibrary::ReindexOrDrop(std::size_t kept, const std::string& path,
                               std::vector<Error>& errors) {
    try {
        Reindex();
    } catch (const std::bad_alloc&) {
        // The index of every DAT does not fit: those of this load are dropped, named.
        files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(kept), files_.end());
        errors.push_back(Error{Failure::OutOfMemory, path, {}});
        try {
            Reindex();
        } catch (const std::bad_alloc&) {
            std::vector<LoadedDat>().swap(files_);
            Reindex();
        }
    }
}

std::vector<Error> DatLibrary::LoadFolder(const std::string& folder) {
    if (loaded_) {
        return {};
    }
    files_.clear();
    return AddFolder(folder);
}

std::vector<Error> DatLibrary::AddFolder(const std::string& folder) {
    std::vector<Error> errors;
    // Set first: a folder that cannot be read is told once, not at every drop.
    loaded_ = true;
    const std::size_t kept = files_.size();
    std::optional<Error> listing;
    for (const std::string& path : DatFilesIn(folder, listing)) {
        Take(path, errors);
    }
    if (listing) {
        errors.insert(errors.begin(), std::move(*listing));
    }
    ReindexOrDrop(kept, folder, errors);
    return errors;
}

std::vector<Error> DatLibrary::Load(const std::string& path) {
    loaded_ = true;
    std::vector<Error> errors;
    const std::size_t kept = files_.size();
    Take(path, errors);
    ReindexOrDrop(kept, path, errors);
    return errors;
}

void DatLibrary::Add(std::string path, DatFile file) {
    loaded_ = true;
    files_.push_back({std::move(path), std::move(file)});
    Reindex();
}

// Until the next load files_ is empty, and Judge gives a default verdict.
void DatLibrary::ArmReload() {
    loaded_ = false;
    // Swapped out, not cleared: a reload of fewer files must not keep the memory of more.
    std::vector<LoadedDat>().swap(files_);
    Reindex();
}

// self_ is a small heap cell holding this library's address. The name index's hash and equality
// point at the cell, not at the library, so a move only has to rewrite the cell. It must be ready
// before names_, as EmptyNameIndex reads it.
DatLibrary::DatLibrary()
    : self_(std::make_unique<const DatLibrary*>(this)), names_(EmptyNameIndex(0)) {}

// Starts as a complete empty library, so the swap leaves other empty but usable, with a cell of
// its own.
DatLibrary::DatLibrary(DatLibrary&& other) : DatLibrary() {
    *this = std::move(other);
}

DatLibrary& DatLibrary::operator=(DatLibrary&& other) {
    // Swapped whole, the name index with the self_ its hash and equality hold.
    std::swap(loaded_, other.loaded_);
    files_.swap(other.files_);
    firstEntry_.swap(other.firstEntry_);
    crcIndex_.swap(other.crcIndex_);
    sha1Index_.swap(other.sha1Index_);
    nextSame_.swap(other.nextSame_);
    self_.swap(other.self_);
    names_.swap(other.names_);
    *self_ = this;
    *other.self_ = &other;
    return *this;
}

DatLibrary::NameIndex DatLibrary::EmptyNameIndex(std::size_t entries) const {
    NameIndex index(0, NameHash{self_.get()}, NameEqual{self_.get()});
    // The constructor's count is of slots, which hold fewer keys than that; reserve
    // counts keys, so the index never grows while it is built.
    index.reserve(entries);
    return index;
}

std::size_t DatLibrary::NameHash::operator()(std::string_view name) const {
    return absl::HashOf(absl::string_view(name.data(), name.size()));
}

// An entry number hashes as its name does, so a lookup by text finds it and the set need not hold
// the texts. Growing the set hashes again, so files_ and firstEntry_ must be in place whenever it
// is filled.
std::size_t DatLibrary::NameHash::operator()(std::uint32_t entry) const {
    return (*this)((*library)->EntryName(entry));
}

bool DatLibrary::NameEqual::operator()(std::uint32_t entry, std::string_view name) const {
    // Byte for byte: names that differ in case alone are different names.
    return (*library)->EntryName(entry) == name;
}

void DatLibrary::Reindex() {
    firstEntry_.clear();
    // Swapped out, not cleared: a reload of fewer files must not keep the memory of more.
    HashIndex().swap(crcIndex_);
    HashIndex().swap(sha1Index_);
    std::vector<std::uint32_t>().swap(nextSame_);
    names_ = EmptyNameIndex(0);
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
    // Sized once: no index grows while it is built.
    names_ = EmptyNameIndex(total);
    crcIndex_.reserve(withCrc);
    sha1Index_.reserve(sha1Alone);
    nextSame_.assign(total, kNoEntry);

    std::uint32_t entry = 0;
    for (const LoadedDat& dat : files_) {
        for (std::size_t r = 0; r < dat.file.RomCount(); ++r, ++entry) {
            const DatRomView rom = dat.file.Rom(r);
            // A name already held is an earlier entry's, which wins.
            names_.lazy_emplace(rom.name,
                                [entry](const NameIndex::constructor& make) { make(entry); });
            if (!rom.Matchable()) {
                continue;
            }
            // An entry with a crc is found by it and checked for its sha1; one with
            // a sha1 alone is found by that.
            HashIndex& index = rom.crc ? crcIndex_ : sha1Index_;
            const HashKey key{rom.KeySize(),
                              rom.crc ? std::uint64_t{*rom.crc} : Sha1Prefix(*rom.sha1)};
            const auto [at, first] = index.try_emplace(key, Chain{entry, entry});
            if (!first) {
                nextSame_[at->second.last] = entry;
                at->second.last = entry;
            }
        }
    }
}

std::uint32_t DatLibrary::FirstWithKey(const HashIndex& index, const HashKey& key) {
    const auto at = index.find(key);
    // For a key not held, kNoEntry makes the caller's loop end before its first step.
    return at == index.end() ? kNoEntry : at->second.first;
}

std::pair<std::size_t, std::size_t> DatLibrary::Locate(std::uint32_t entry) const {
    // The last DAT starting at or before the entry holds it, which steps over empty DATs: with
    // starts 0, 3, 3 entry 3 is rom 0 of file 2. The entry must be below the total.
    const auto after = std::upper_bound(firstEntry_.begin(), firstEntry_.end(), entry);
    const auto file = static_cast<std::size_t>(after - firstEntry_.begin()) - 1;
    return {file, entry - firstEntry_[file]};
}

DatRomView DatLibrary::Entry(std::uint32_t entry) const {
    const auto [file, rom] = Locate(entry);
    return files_[file].file.Rom(rom);
}

// Hashing and comparing names call this often, so it fetches the name without the rest of the
// entry.
std::string_view DatLibrary::EntryName(std::uint32_t entry) const {
    const auto [file, rom] = Locate(entry);
    return files_[file].file.RomName(rom);
}

DatVerdict DatLibrary::Judge(const DatQuery& query) const {
    return Match(query).verdict;
}

DatMatch DatLibrary::Match(const DatQuery& query) const {
    if (files_.empty()) {
        return {};
    }
    const std::optional<std::uint32_t>& crc = query.crc32;
    const std::optional<Sha1Digest>& sha1 = query.sha1;
    if (!crc && !sha1) {
        return {};
    }

    std::uint32_t best = kNoEntry;
    // The entries of the file's size, and those that give no size, which the hashes
    // alone decide: the earliest of all four chains wins.
    for (const std::uint64_t size : {query.size, kAnySize}) {
        if (crc) {
            // Chains run in load order: the first whose sha1 agrees is the earliest.
            for (std::uint32_t e = FirstWithKey(crcIndex_, {size, *crc}); e != kNoEntry && e < best;
                 e = nextSame_[e]) {
                const DatRomView rom = Entry(e);
                if (!rom.sha1 || (sha1 && *rom.sha1 == *sha1)) {
                    best = e;
                    break;
                }
            }
        }
        if (sha1) {
            for (std::uint32_t e = FirstWithKey(sha1Index_, {size, Sha1Prefix(*sha1)});
                 e != kNoEntry && e < best; e = nextSame_[e]) {
                if (*Entry(e).sha1 == *sha1) {
                    best = e;
                    break;
                }
            }
        }
    }
    if (best != kNoEntry) {
        const auto [file, rom] = Locate(best);
        const DatFile& dat = files_[file].file;
        const DatRomView view = dat.Rom(rom);
        return {{view.badDump ? DatCheck::BadDump : DatCheck::Ok, view.game},
                DatEntryRef{file, dat.GameOfRom(rom), rom}};
    }

    if (const auto named = names_.find(query.fileName); named != names_.end()) {
        return {{DatCheck::Bad, Entry(*named).game}, std::nullopt};
    }
    return {{DatCheck::Unknown, {}}, std::nullopt};
}

}  // namespace zider
