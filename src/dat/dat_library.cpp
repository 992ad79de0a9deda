#include "dat/dat_library.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <tuple>

#include "core/paths.h"
#include "dat/dat_reader.h"
#include "files/native_path.h"
#include "files/whole_file.h"

namespace zider {

namespace {

constexpr std::string_view kFolderName = "dat";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::uint32_t kNoEntry = std::numeric_limits<std::uint32_t>::max();

bool EndsWithIgnoringAsciiCase(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - ending.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != ending[i]) {
            return false;
        }
    }
    return true;
}

bool IsDatName(std::string_view name) {
    return EndsWithIgnoringAsciiCase(name, ".dat") || EndsWithIgnoringAsciiCase(name, ".xml");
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
    for (const std::string_view start :
         {"\xFF\xFE"sv, "\xFE\xFF"sv, "<\0"sv, "\0<"sv, "\0\0\0<"sv}) {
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
        return std::move(*error);
    }
    DatRead read = ReadDat(std::move(std::get<std::string>(bytes)));
    if (auto* error = std::get_if<Error>(&read)) {
        error->path = path;
    }
    return read;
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
        if (!IsDatName(name) || it->is_directory(kind)) {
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
        auto read = ReadDatFile(path);
        if (auto* error = std::get_if<Error>(&read)) {
            errors.push_back(std::move(*error));
        } else {
            files_.push_back({path, std::move(std::get<DatFile>(read))});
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
    byCrc_.clear();
    bySha1_.clear();
    byName_.clear();
    std::size_t total = 0;
    for (const LoadedDat& dat : files_) {
        firstEntry_.push_back(static_cast<std::uint32_t>(total));
        total += dat.file.RomCount();
    }
    byName_.reserve(total);
    std::uint32_t entry = 0;
    for (const LoadedDat& dat : files_) {
        for (std::size_t r = 0; r < dat.file.RomCount(); ++r, ++entry) {
            const DatRomView rom = dat.file.Rom(r);
            byName_.emplace_back(rom.name, entry);
            if (!rom.Matchable()) {
                continue;
            }
            // An entry with a crc is found by it and checked for its sha1; one with
            // a sha1 alone is found by that.
            if (rom.crc) {
                byCrc_.push_back({*rom.size, *rom.crc, entry});
            } else {
                bySha1_.push_back({*rom.size, Sha1Prefix(*rom.sha1), entry});
            }
        }
    }
    std::sort(byCrc_.begin(), byCrc_.end(), [](const CrcKey& a, const CrcKey& b) {
        return std::tie(a.size, a.crc, a.entry) < std::tie(b.size, b.crc, b.entry);
    });
    std::sort(bySha1_.begin(), bySha1_.end(), [](const Sha1Key& a, const Sha1Key& b) {
        return std::tie(a.size, a.prefix, a.entry) < std::tie(b.size, b.prefix, b.entry);
    });
    std::sort(byName_.begin(), byName_.end());
    byCrc_.shrink_to_fit();
    bySha1_.shrink_to_fit();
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
        const CrcKey key{query.size, *crc, 0};
        auto it = std::lower_bound(byCrc_.begin(), byCrc_.end(), key,
                                   [](const CrcKey& a, const CrcKey& b) {
                                       return std::tie(a.size, a.crc) < std::tie(b.size, b.crc);
                                   });
        // Ties stand in load order: the first whose sha1 agrees is the earliest.
        for (; it != byCrc_.end() && it->size == query.size && it->crc == *crc; ++it) {
            const DatRomView rom = Entry(it->entry);
            if (!rom.sha1 || (sha1 && *rom.sha1 == *sha1)) {
                best = it->entry;
                break;
            }
        }
    }
    if (sha1) {
        const Sha1Key key{query.size, Sha1Prefix(*sha1), 0};
        auto it = std::lower_bound(
            bySha1_.begin(), bySha1_.end(), key, [](const Sha1Key& a, const Sha1Key& b) {
                return std::tie(a.size, a.prefix) < std::tie(b.size, b.prefix);
            });
        for (; it != bySha1_.end() && it->size == query.size && it->prefix == key.prefix &&
               it->entry < best;
             ++it) {
            if (*Entry(it->entry).sha1 == *sha1) {
                best = it->entry;
                break;
            }
        }
    }
    if (best != kNoEntry) {
        const DatRomView rom = Entry(best);
        return {rom.badDump ? DatCheck::BadDump : DatCheck::Ok, rom.game};
    }

    const auto named = std::lower_bound(byName_.begin(), byName_.end(),
                                        std::make_pair(query.fileName, std::uint32_t{0}));
    if (named != byName_.end() && named->first == query.fileName) {
        return {DatCheck::Bad, Entry(named->second).game};
    }
    return {DatCheck::Unknown, {}};
}

}  // namespace zider
