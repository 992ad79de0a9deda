/*
 * Builds a zip in memory through libzip and tests whether a zip on disk already holds a given set
 * of members. GameZipBytes sorts the members, hands each to an archive that writes into a buffer
 * source, closes the archive so the bytes come into being, then reads them back out of the same
 * source. ZipHolds works from the other end: it digests what an archive holds and compares that
 * with the expected list, both sorted by name.
 */
#include "rebuild/game_zip.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/name_text.h"
#include "files/archive.h"

namespace zider::rebuild {

namespace {

// 1980-01-01 00:00:00 in the MS-DOS form a zip keeps: no time zone turns it.
constexpr zip_uint16_t kDosTime = 0;
// The year since 1980 sits from bit 9 up, the month in bits 5 to 8 and the day in bits 0 to 4, so
// year 0, month 1, day 1 gives 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint32_t kLevel = 9;

struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

Error ZipError(const std::string& path, const char* reason) {
    // A null reason becomes an empty text, since a std::string must not be built from a null
    // pointer.
    return Error{Failure::Write, path, reason != nullptr ? reason : std::string()};
}

// The bytes libzip wrote into the buffer source, which it keeps after the close.
std::variant<std::string, Error> SourceBytes(zip_source_t* source, const std::string& path) {
    if (zip_source_open(source) != 0) {
        return ZipError(path, zip_error_strerror(zip_source_error(source)));
    }
    std::string bytes;
    if (zip_source_seek(source, 0, SEEK_END) == 0) {
        const zip_int64_t size = zip_source_tell(source);
        if (size > 0 && zip_source_seek(source, 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<std::size_t>(size));
            if (zip_source_read(source, bytes.data(), bytes.size()) != size) {
                bytes.clear();
            }
        }
    }
    zip_source_close(source);
    // Empty bytes stand for a failed seek, a size of zero and a short read alike; each ends as an
    // error, never as an empty zip.
    if (bytes.empty()) {
        return ZipError(path, zip_error_strerror(zip_source_error(source)));
    }
    return bytes;
}

bool AddMember(zip_t* zip, const ZipMember& member) {
    // The last argument, 0, leaves the bytes with the caller: libzip reads them only at zip_close,
    // so the members must live until then.
    zip_source_t* data = zip_source_buffer(zip, member.bytes.data(), member.bytes.size(), 0);
    if (data == nullptr) {
        return false;
    }
    // Once added, data belongs to the archive; after a failure it is still ours to free. A name
    // already in the archive is refused, so a duplicate fails the whole zip.
    const zip_int64_t index = zip_file_add(zip, member.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(data);
        return false;
    }
    const auto i = static_cast<zip_uint64_t>(index);
    return zip_set_file_compression(zip, i, ZIP_CM_DEFLATE, kLevel) == 0 &&
           zip_file_set_dostime(zip, i, kDosTime, kDosDate, 0) == 0 &&
           zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_DOS, 0) == 0 &&
           zip_file_extra_field_delete(zip, i, ZIP_EXTRA_FIELD_ALL,
                                       ZIP_FL_CENTRAL | ZIP_FL_LOCAL) == 0;
}

}  // namespace

std::variant<std::string, Error> GameZipBytes(std::vector<ZipMember> members,
                                              const std::string& zipPath) {
    // std::string compares bytes as unsigned values whatever the locale: "B" (0x42) comes before
    // "a" (0x61).
    std::sort(members.begin(), members.end(),
              [](const ZipMember& a, const ZipMember& b) { return a.name < b.name; });
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> source(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!source) {
        // The text belongs to error, so it is copied into the result before zip_error_fini.
        const Error failed = ZipError(zipPath, zip_error_strerror(&error));
        zip_error_fini(&error);
        return failed;
    }
    // Kept past the archive's close, which would free it.
    zip_source_keep(source.get());
    zip_t* zip = zip_open_from_source(source.get(), ZIP_TRUNCATE, &error);
    if (zip == nullptr) {
        const Error failed = ZipError(zipPath, zip_error_strerror(&error));
        zip_error_fini(&error);
        return failed;
    }
    zip_error_fini(&error);
    for (const ZipMember& member : members) {
        if (!AddMember(zip, member)) {
            const Error failed = ZipError(zipPath, zip_strerror(zip));
            zip_discard(zip);
            return failed;
        }
    }
    // A failed close leaves the archive open, so it must still be discarded, after its error text
    // is taken.
    if (zip_close(zip) != 0) {
        const Error failed = ZipError(zipPath, zip_strerror(zip));
        zip_discard(zip);
        return failed;
    }
    return SourceBytes(source.get(), zipPath);
}

bool ZipHolds(const std::string& path, std::vector<ZipEntry> entries) {
    std::vector<ZipEntry> held;
    // The length of the archive's own path and one separator: a path text of 7 bytes puts the
    // member's name at offset 8.
    const std::size_t prefix = PathText(path).size() + 1;
    bool readable = true;
    const auto damage = ReadArchiveWhole(
        path, Packing::Archive, [](std::string_view) { return true; },
        [&](const ArchiveMember& member, WholeRead read) {
            const std::string* bytes = std::get_if<std::string>(&read);
            if (bytes == nullptr || member.rowPath.size() < prefix) {
                readable = false;
                return false;
            }
            held.push_back({member.rowPath.substr(prefix), DigestOfBytes(*bytes)});
            return true;
        },
        kMaxMemberSize);
    // Equal counts rule out extra and missing members and let the loop below index both lists.
    if (damage || !readable || held.size() != entries.size()) {
        return false;
    }
    const auto byName = [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; };
    std::sort(held.begin(), held.end(), byName);
    std::sort(entries.begin(), entries.end(), byName);
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i].name != entries[i].name || !(held[i].digest == entries[i].digest)) {
            return false;
        }
    }
    return true;
}

}  // namespace zider::rebuild
