#include "files/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

#include "core/ascii.h"
#include "core/name_text.h"
#include "files/file_source.h"
#ifdef _WIN32
#include "files/native_path.h"
#else
#include <locale.h>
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

#ifndef _WIN32
// libarchive hands names over in the character set of the calling thread's locale,
// and in the C locale it has none for a name that is not ASCII: the member would be
// lost, and a 7z reader even gives up on the archive. While it reads headers the
// thread takes a fixed UTF-8 locale, so no name depends on the user's settings;
// zip names stored without the UTF-8 flag still come as their bytes.
class Utf8NamesLocale {
  public:
    Utf8NamesLocale() : previous_(Fixed() != locale_t{} ? uselocale(Fixed()) : locale_t{}) {}
    Utf8NamesLocale(const Utf8NamesLocale&) = delete;
    Utf8NamesLocale& operator=(const Utf8NamesLocale&) = delete;
    ~Utf8NamesLocale() {
        if (previous_ != locale_t{}) {
            uselocale(previous_);
        }
    }

  private:
    // Made once and kept for the life of the process; threads share it read-only.
    static locale_t Fixed() {
        static const locale_t fixed = [] {
            locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
            return made != locale_t{} ? made : newlocale(LC_CTYPE_MASK, "C.utf8", locale_t{});
        }();
        return fixed;
    }

    locale_t previous_;
};
#else
// On Windows the library keeps names as UTF-16 and gives them as UTF-8 on request.
struct Utf8NamesLocale {};
#endif

// One member's bytes straight out of the decompressor, exactly as many as the
// archive declares: more or fewer is damage, not a file that changed.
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
                return Fail(LibraryReason(archive_));
            }
            if (n == 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        seen_ += done;
        if (seen_ > size_) {
            return Fail("the member holds more bytes than the archive declares");
        }
        if (done < buffer.size() && seen_ < size_) {
            return Fail("the member holds fewer bytes than the archive declares");
        }
        return done;
    }

    bool Failed() const { return failed_; }

  private:
    Error Fail(std::string reason) {
        failed_ = true;
        return Error{Failure::Damaged, rowPath_, std::move(reason)};
    }

    archive* archive_;
    std::uint64_t size_;
    std::uint64_t seen_ = 0;
    const std::string& rowPath_;
    bool failed_ = false;
};

// The stored path as bytes: UTF-8 for 7z names and zip names flagged UTF-8 (or
// carried in the Unicode path field), the bytes as stored otherwise. Nothing when
// the library could not give the name at all.
std::optional<std::string> StoredPath(archive_entry* entry) {
#ifdef _WIN32
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
        return utf8;
    }
#endif
    if (const char* raw = archive_entry_pathname(entry)) {
        return raw;
    }
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
        return utf8;
    }
    return std::nullopt;
}

struct Header {
    int status = ARCHIVE_FATAL;
    archive_entry* entry = nullptr;
    std::optional<std::string> storedPath;
};

Header NextHeader(archive* a) {
    const Utf8NamesLocale names;
    Header h;
    h.status = archive_read_next_header(a, &h.entry);
    if (h.status >= ARCHIVE_WARN && h.entry != nullptr) {
        h.storedPath = StoredPath(h.entry);
    }
    return h;
}

// The row path of a member that has no name to show: its place in the archive.
std::string UnnamedRowPath(const std::string& archivePath, std::uint64_t place) {
    return archivePath + kMemberSeparator + '#' + std::to_string(place);
}

RomReadResult ReadMember(archive* a, archive_entry* entry, const std::string& rowPath,
                         std::uint64_t memberLimit, const MemberReader& read, bool& failed) {
    if (archive_entry_is_encrypted(entry)) {
        return Error{Failure::Encrypted, rowPath, {}};
    }
    const auto size = static_cast<std::uint64_t>(archive_entry_size(entry));
    if (size > memberLimit) {
        return Error{Failure::TooLarge, rowPath, {}};
    }
    MemberSource source(a, size, rowPath);
    RomReadResult result = read(source, rowPath);
    failed = source.Failed();
    return result;
}

}  // namespace

bool IsArchiveName(std::string_view name) {
    return ascii::EndsWithIgnoringCase(name, ".zip") || ascii::EndsWithIgnoringCase(name, ".7z");
}

std::string_view MemberFileName(std::string_view memberPath) {
    const auto cut = memberPath.find_last_of('/');
    return cut == std::string_view::npos ? memberPath : memberPath.substr(cut + 1);
}

std::uint64_t MaxArchiveTotal(std::uint64_t archiveSize) {
    return std::max(kMaxMemberSize, archiveSize * kMaxInflation);
}

namespace {

// One pass over the headers, member after member.
class ArchiveWalk {
  public:
    ArchiveWalk(archive* a, const std::string& archivePath, std::uint64_t archiveSize,
                std::uint64_t memberLimit, const std::function<bool(std::string_view)>& take,
                const MemberReader& read, const MemberHandler& handle)
        : a_(a),
          archivePath_(archivePath),
          shownArchive_(PathText(archivePath)),
          maxTotal_(MaxArchiveTotal(archiveSize)),
          memberLimit_(memberLimit),
          take_(take),
          read_(read),
          handle_(handle) {}

    std::optional<Error> Run() {
        bool memberFailed = false;
        for (;;) {
            const Header h = NextHeader(a_);
            if (h.status == ARCHIVE_EOF) {
                return std::nullopt;
            }
            if (h.status < ARCHIVE_WARN) {
                // A member whose bytes already failed has told of this damage.
                if (memberFailed) {
                    return std::nullopt;
                }
                return Error{Failure::Damaged, archivePath_, LibraryReason(a_)};
            }
            ++place_;
            memberFailed = false;
            if (archive_entry_filetype(h.entry) != AE_IFREG) {
                continue;  // folders are walked through their members' paths
            }
            Step step = Member(h, memberFailed);
            if (step.stop) {
                return std::move(step.error);
            }
        }
    }

  private:
    struct Step {
        bool stop = false;
        std::optional<Error> error;  // the archive's own, when it stops the walk
    };

    Step Hand(const ArchiveMember& member, RomReadResult result) {
        return Step{!handle_(member, std::move(result)), std::nullopt};
    }

    Step Member(const Header& h, bool& memberFailed) {
        if (!h.storedPath || h.storedPath->empty()) {
            ArchiveMember unnamed{UnnamedRowPath(shownArchive_, place_), {}};
            return Hand(unnamed, Error{Failure::Name, unnamed.rowPath, {}});
        }
        const bool sized = archive_entry_size_is_set(h.entry) != 0;
        const auto size = sized ? static_cast<std::uint64_t>(archive_entry_size(h.entry)) : 0;
        // Every member within the member limit counts, taken or not: skipping one in a
        // solid 7z block inflates it all the same. Declared sizes are held to the
        // bytes, so their sum bounds the work.
        if (size <= memberLimit_) {
            total_ += size;
            if (total_ > maxTotal_) {
                return Step{true, Error{Failure::TooLarge, archivePath_, {}}};
            }
        }
        const std::string memberPath = PathText(*h.storedPath);
        ArchiveMember member{shownArchive_ + kMemberSeparator + memberPath,
                             std::string(MemberFileName(memberPath))};
        if (!take_(member.fileName)) {
            return {};
        }
        if (!sized) {
            return Hand(member,
                        Error{Failure::Damaged, member.rowPath, "member size not declared"});
        }
        return Hand(member,
                    ReadMember(a_, h.entry, member.rowPath, memberLimit_, read_, memberFailed));
    }

    archive* a_;
    const std::string& archivePath_;
    const std::string shownArchive_;
    const std::uint64_t maxTotal_;
    const std::uint64_t memberLimit_;
    const std::function<bool(std::string_view)>& take_;
    const MemberReader& read_;
    const MemberHandler& handle_;
    std::uint64_t total_ = 0;
    std::uint64_t place_ = 0;
};

}  // namespace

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
    return ArchiveWalk(a.get(), archivePath, file.Size(), memberLimit, take, read, handle).Run();
}

}  // namespace zider
