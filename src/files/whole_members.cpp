#include "files/whole_members.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "core/ascii.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "files/archive.h"
#include "files/file_source.h"
#ifdef _WIN32
#include "files/native_path.h"
#endif

namespace zider {

namespace {

constexpr std::size_t kArchiveBlock = 64 * 1024;
constexpr std::string_view kGzipEnding = ".gz";

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

std::string LibraryReason(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : std::string();
}

std::string StoredPath(archive_entry* entry) {
    if (const char* raw = archive_entry_pathname(entry)) {
        return raw;
    }
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
        return utf8;
    }
    return {};
}

// The member's bytes, up to limit; a longer member is refused once the limit is
// passed, so a bomb that declares no size is never inflated further.
void ReadMember(archive* a, archive_entry* entry, std::uint64_t limit, WholeMember& member) {
    if (archive_entry_is_encrypted(entry)) {
        member.error = Error{Failure::Encrypted, member.path, {}};
        return;
    }
    const Error tooLarge{Failure::TooLarge, member.path, "larger than " + LimitText(limit)};
    if (archive_entry_size_is_set(entry)) {
        const auto declared = static_cast<std::uint64_t>(archive_entry_size(entry));
        if (declared > limit) {
            member.error = tooLarge;
            return;
        }
        member.bytes.reserve(declared);
    }
    char block[kArchiveBlock];
    for (;;) {
        const la_ssize_t n = archive_read_data(a, block, sizeof block);
        if (n < 0) {
            member.error = Error{Failure::Damaged, member.path, LibraryReason(a)};
            return;
        }
        if (n == 0) {
            return;
        }
        if (member.bytes.size() + static_cast<std::size_t>(n) > limit) {
            member.error = tooLarge;
            std::string().swap(member.bytes);
            return;
        }
        member.bytes.append(block, static_cast<std::size_t>(n));
    }
}

// Opens the archive, or the gzip file as the one member it packs, on file.
std::optional<Error> OpenPacked(archive* a, const FileSource& file, const std::string& path,
                                bool gzip) {
    if (gzip) {
        archive_read_support_filter_gzip(a);
        archive_read_support_format_raw(a);
    } else {
        archive_read_support_format_zip(a);
        archive_read_support_format_7zip(a);
    }
#ifdef _WIN32
    (void)file;
    const int opened = archive_read_open_filename_w(a, WideFromUtf8(path).c_str(), kArchiveBlock);
#else
    const int opened = archive_read_open_fd(a, file.Descriptor(), kArchiveBlock);
#endif
    if (opened != ARCHIVE_OK) {
        return Error{Failure::Damaged, path, LibraryReason(a)};
    }
    // The raw reader takes any bytes; a .gz must be what it says.
    if (gzip && archive_filter_code(a, 0) != ARCHIVE_FILTER_GZIP) {
        return Error{Failure::Damaged, path, "not in the gzip format"};
    }
    return std::nullopt;
}

}  // namespace

bool IsGzipName(std::string_view name) {
    return ascii::EndsWithIgnoringCase(name, kGzipEnding);
}

std::string LimitText(std::uint64_t limit) {
    return std::to_string(limit >> 20) + " MiB";
}

WholeMembers ReadWholeMembers(const std::string& path,
                              const std::function<bool(std::string_view name)>& take,
                              std::uint64_t limit) {
    WholeMembers result;
    // The same checks as any file: a FIFO must not block the reader.
    FileSource file;
    if (auto error = file.Open(path)) {
        result.error = std::move(error);
        return result;
    }
    const std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    if (!a) {
        result.error = Error{Failure::Open, path, {}};
        return result;
    }
    const bool gzip = IsGzipName(path);
    if (auto error = OpenPacked(a.get(), file, path, gzip)) {
        result.error = std::move(error);
        return result;
    }
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) {
            return result;
        }
        const bool memberFailed = !result.members.empty() && result.members.back().error &&
                                  result.members.back().error->what == Failure::Damaged;
        if (status < ARCHIVE_WARN) {
            // A member whose bytes already failed has told of this damage.
            if (!memberFailed) {
                result.error = Error{Failure::Damaged, path, LibraryReason(a.get())};
            }
            return result;
        }
        if (!gzip && archive_entry_filetype(entry) != AE_IFREG) {
            continue;
        }
        WholeMember member;
        // A gzip file keeps no name of what it packs (or one that need not match).
        const std::string stored = gzip ? std::string(FileNameOf(path).substr(
                                              0, FileNameOf(path).size() - kGzipEnding.size()))
                                        : StoredPath(entry);
        member.path = gzip ? path : path + kMemberSeparator + stored;
        member.name = utf8::IsValid(stored) ? stored : codepage::Decode(stored);
        member.taken = take(member.name);
        if (member.taken) {
            ReadMember(a.get(), entry, limit, member);
        }
        result.members.push_back(std::move(member));
        // The raw reader of a gzip file gives its one file and no end of its own.
        if (gzip) {
            return result;
        }
    }
}

}  // namespace zider
