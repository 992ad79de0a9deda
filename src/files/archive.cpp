#include "files/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "core/ascii.h"
#include "core/codepage.h"
#include "core/utf8.h"
#include "files/file_source.h"
#ifdef _WIN32
#include "files/native_path.h"
#endif

namespace zider {

namespace {

constexpr std::size_t kArchiveBlock = 64 * 1024;

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

std::string LibraryReason(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : std::string();
}

// One member's bytes straight out of the decompressor.
class MemberSource final : public ByteSource {
  public:
    MemberSource(archive* a, std::uint64_t size, const std::string& rowPath)
        : archive_(a), size_(size), rowPath_(rowPath) {}

    std::uint64_t Size() const override { return size_; }

    ReadStep Next(std::span<std::uint8_t> buffer) override {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const la_ssize_t n =
                archive_read_data(archive_, buffer.data() + done, buffer.size() - done);
            if (n < 0) {
                failed_ = true;
                return Error{Failure::Damaged, rowPath_, LibraryReason(archive_)};
            }
            if (n == 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

    bool Failed() const { return failed_; }

  private:
    archive* archive_;
    std::uint64_t size_;
    const std::string& rowPath_;
    bool failed_ = false;
};

// The stored path as bytes; 7z keeps names as UTF-16, which the library hands
// over as UTF-8 when the locale cannot spell them.
std::string StoredPath(archive_entry* entry) {
    if (const char* raw = archive_entry_pathname(entry)) {
        return raw;
    }
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
        return utf8;
    }
    return {};
}

// A name written by an old Japanese zip tool is Windows-31J, not UTF-8.
std::string NameAsText(std::string_view stored) {
    return utf8::IsValid(stored) ? std::string(stored) : codepage::Decode(stored);
}

}  // namespace

bool IsArchiveName(std::string_view name) {
    return ascii::EndsWithIgnoringCase(name, ".zip") || ascii::EndsWithIgnoringCase(name, ".7z");
}

std::string_view MemberFileName(std::string_view memberPath) {
    const auto cut = memberPath.find_last_of('/');
    return cut == std::string_view::npos ? memberPath : memberPath.substr(cut + 1);
}

std::optional<Error> ReadArchive(const std::string& archivePath,
                                 const std::function<bool(std::string_view fileName)>& take,
                                 const MemberReader& read, const MemberHandler& handle,
                                 std::uint64_t memberLimit) {
    // The same checks as any file: a FIFO named x.zip must not block the reader.
    FileSource file;
    if (auto error = file.Open(archivePath)) {
        return error;
    }
    const std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    if (!a) {
        return Error{Failure::Open, archivePath, {}};
    }
    archive_read_support_format_zip(a.get());
    archive_read_support_format_7zip(a.get());
#ifdef _WIN32
    const int opened =
        archive_read_open_filename_w(a.get(), WideFromUtf8(archivePath).c_str(), kArchiveBlock);
#else
    const int opened = archive_read_open_fd(a.get(), file.Descriptor(), kArchiveBlock);
#endif
    if (opened != ARCHIVE_OK) {
        return Error{Failure::Damaged, archivePath, LibraryReason(a.get())};
    }

    bool memberFailed = false;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) {
            return std::nullopt;
        }
        if (status < ARCHIVE_WARN) {
            // A member whose bytes already failed has told of this damage.
            if (memberFailed) {
                return std::nullopt;
            }
            return Error{Failure::Damaged, archivePath, LibraryReason(a.get())};
        }
        memberFailed = false;
        if (archive_entry_filetype(entry) != AE_IFREG) {
            continue;  // folders are walked through their members' paths
        }
        const std::string stored = StoredPath(entry);
        const std::string fileName = NameAsText(MemberFileName(stored));
        if (!take(fileName)) {
            continue;
        }
        ArchiveMember member{archivePath + kMemberSeparator + stored, fileName};
        RomReadResult result;
        if (archive_entry_is_encrypted(entry)) {
            result = Error{Failure::Encrypted, member.rowPath, {}};
        } else if (!archive_entry_size_is_set(entry)) {
            result = Error{Failure::Damaged, member.rowPath, "member size not declared"};
        } else if (static_cast<std::uint64_t>(archive_entry_size(entry)) > memberLimit) {
            result = Error{Failure::TooLarge, member.rowPath, {}};
        } else {
            MemberSource source(a.get(), static_cast<std::uint64_t>(archive_entry_size(entry)),
                                member.rowPath);
            result = read(source, member.rowPath);
            memberFailed = source.Failed();
        }
        if (!handle(member, std::move(result))) {
            return std::nullopt;
        }
    }
}

}  // namespace zider
