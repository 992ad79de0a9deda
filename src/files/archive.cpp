#include "files/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_set>

#include "core/name_text.h"
#include "core/paths.h"
#include "files/archive_rules.h"
#include "files/file_source.h"
#include "files/zip_members.h"
#include "files/zip_walk.h"
#ifdef _WIN32
#include "files/native_path.h"
#else
#include <locale.h>
#endif

namespace zider {

using archive_rules::MemberRules;
using archive_rules::Walk;

namespace {

template <class Result>
using Runs = std::function<std::unique_ptr<MemberRunOf<Result>>()>;

constexpr std::size_t kArchiveBlock = 64 * 1024;

thread_local ArchiveReader lastReader = ArchiveReader::None;

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// The library's words for its last error, without the line end some of them carry.
std::string LibraryReason(archive* a) {
    const char* text = archive_error_string(a);
    std::string reason = text != nullptr ? text : std::string();
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '\t')) {
        reason.pop_back();
    }
    return reason;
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

// One member's bytes straight out of the decompressor's own blocks, lent in place,
// exactly as many as the archive declares: more or fewer is damage, not a file
// that changed. A member that declares no size (a gzip file's) is refused as
// too large once it passes the bound.
class MemberSource final : public ByteSource {
  public:
    MemberSource(archive* a, std::optional<std::uint64_t> declared, std::uint64_t bound,
                 const std::string& rowPath)
        : archive_(a), size_(declared.value_or(bound)), sized_(declared), rowPath_(rowPath) {}

    std::uint64_t Size() const override { return sized_ ? size_ : 0; }

    ReadStep Next(std::span<std::uint8_t>) override { return std::size_t{0}; }

    bool Lends() const override { return true; }

    LendStep Lend() override {
        if (block_.empty() && hole_ == 0) {
            const void* bytes = nullptr;
            std::size_t length = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(archive_, &bytes, &length, &offset);
            if (status == ARCHIVE_EOF) {
                if (sized_ && seen_ < size_) {
                    return Fail("the member holds fewer bytes than the archive declares");
                }
                return std::span<const std::uint8_t>();
            }
            if (status != ARCHIVE_OK) {
                return Fail(LibraryReason(archive_));
            }
            // A block past the bytes given leaves a hole of zeros, as the library's own
            // copying read fills it.
            if (offset < 0 || static_cast<std::uint64_t>(offset) < seen_) {
                return Fail("Encountered out-of-order sparse blocks");
            }
            hole_ = static_cast<std::uint64_t>(offset) - seen_;
            block_ = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes), length);
        }
        std::span<const std::uint8_t> lent;
        if (hole_ > 0) {
            static const std::uint8_t zeros[kArchiveBlock] = {};
            lent = std::span<const std::uint8_t>(
                zeros, static_cast<std::size_t>(std::min<std::uint64_t>(hole_, kArchiveBlock)));
            hole_ -= lent.size();
        } else {
            lent = block_;
            block_ = {};
        }
        seen_ += lent.size();
        if (seen_ > size_) {
            if (!sized_) {
                failed_ = true;
                return Error{Failure::TooLarge, rowPath_, "larger than " + LimitText(size_)};
            }
            return Fail("the member holds more bytes than the archive declares");
        }
        if (lent.empty()) {
            return Lend();  // an empty block is no end
        }
        return lent;
    }

    bool Failed() const { return failed_; }

  private:
    Error Fail(std::string reason) {
        failed_ = true;
        return Error{Failure::Damaged, rowPath_, std::move(reason)};
    }

    archive* archive_;
    std::uint64_t size_;
    bool sized_;
    std::uint64_t seen_ = 0;
    std::uint64_t hole_ = 0;
    std::span<const std::uint8_t> block_;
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

ArchiveEntry EntryOf(archive_entry* entry) {
    const Utf8NamesLocale names;
    ArchiveEntry e;
    e.storedPath = StoredPath(entry);
    e.regular = archive_entry_filetype(entry) == AE_IFREG;
    e.sized = archive_entry_size_is_set(entry) != 0;
    e.size = e.sized ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
    e.encrypted = archive_entry_is_encrypted(entry) != 0;
    return e;
}

}  // namespace

ArchiveReader LastArchiveReader() {
    return lastReader;
}

std::string_view MemberFileName(std::string_view memberPath) {
    const auto cut = memberPath.find_last_of('/');
    return cut == std::string_view::npos ? memberPath : memberPath.substr(cut + 1);
}

std::uint64_t MaxArchiveTotal(std::uint64_t archiveSize) {
    return std::max(kMaxMemberSize, archiveSize * kMaxInflation);
}

std::string LimitText(std::uint64_t limit) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    return limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB"
                             : std::to_string(limit) + " bytes";
}

namespace {

// The entry libarchive stands on, as the rules see it.
ArchiveEntry EntryAt(archive_entry* entry, const std::string& archivePath, Packing packing) {
    if (packing == Packing::Gzip) {
        ArchiveEntry e;
        e.storedPath = std::string(GzipMemberName(FileNameOf(archivePath)));
        e.regular = true;
        return e;
    }
    return EntryOf(entry);
}

// One pass over libarchive's headers, member after member: the only loop over
// them, whatever the members become.
template <class Result>
std::optional<Error> WalkHeaders(archive* a, const std::string& archivePath,
                                 MemberRules<Result>& rules, const Walk<Result>& walk) {
    bool memberFailed = false;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = [&] {
            const Utf8NamesLocale names;
            return archive_read_next_header(a, &entry);
        }();
        if (status == ARCHIVE_EOF) {
            return std::nullopt;
        }
        if (status < ARCHIVE_WARN || entry == nullptr) {
            // A member whose bytes already failed has told of this damage.
            if (memberFailed) {
                return std::nullopt;
            }
            return Error{Failure::Damaged, archivePath, LibraryReason(a)};
        }
        memberFailed = false;
        const ArchiveEntry e = EntryAt(entry, archivePath, walk.packing);
        auto step = rules.Entry(e, [&](const std::string& rowPath) {
            MemberSource source(a, e.sized ? std::optional(e.size) : std::nullopt, walk.memberLimit,
                                rowPath);
            Result result = walk.read(source, rowPath);
            memberFailed = source.Failed();
            return result;
        });
        // The raw reader of a gzip file gives its one file and no end of its own.
        if (step.stop || walk.packing == Packing::Gzip) {
            return std::move(step.error);
        }
    }
}

// Opens the archive, or the gzip file as the one member it packs, on file.
std::optional<Error> OpenPacked(archive* a, const FileSource& file, const std::string& path,
                                Packing packing) {
    if (packing == Packing::Gzip) {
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
    if (packing == Packing::Gzip && archive_filter_code(a, 0) != ARCHIVE_FILTER_GZIP) {
        return Error{Failure::Damaged, path, "not in the gzip format"};
    }
    return std::nullopt;
}

// libarchive's walk of the archive on file, from its member skip on: the members
// before it have been handed by the zip reader, and only count here.
template <class Result>
std::optional<Error> WalkLibarchive(const FileSource& file, const std::string& archivePath,
                                    const Walk<Result>& walk, std::uint64_t skip) {
    MemberRules<Result> rules(archivePath, file.Size(), walk);
    const std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    if (!a) {
        return Error{Failure::Open, archivePath, {}};
    }
    if (auto error = OpenPacked(a.get(), file, archivePath, walk.packing)) {
        return error;
    }
    rules.NamesAreConverted();
    for (std::uint64_t i = 0; i < skip; ++i) {
        archive_entry* entry = nullptr;
        const int status = [&] {
            const Utf8NamesLocale names;
            return archive_read_next_header(a.get(), &entry);
        }();
        if (status == ARCHIVE_EOF) {
            return std::nullopt;
        }
        if (status < ARCHIVE_WARN || entry == nullptr) {
            return Error{Failure::Damaged, archivePath, LibraryReason(a.get())};
        }
        auto d = rules.Decide(EntryAt(entry, archivePath, walk.packing));
        if (d.kind == MemberRules<Result>::Decision::Kind::Stop) {
            return std::move(d.error);
        }
    }
    return WalkHeaders(a.get(), archivePath, rules, walk);
}

#ifndef _WIN32
// The zip reader's walk, when it takes the archive: nothing when it does not.
template <class Result>
std::optional<std::optional<Error>> WalkZip(const FileSource& file, const std::string& archivePath,
                                            const Walk<Result>& walk, MemberHelpers* helpers,
                                            const Runs<Result>* runs) {
    // The total is counted over the directory as it is checked, on a copy of the
    // rules: the members from the one past it on are never read.
    MemberRules<Result> rules(archivePath, file.Size(), walk);
    MemberRules<Result> counting = rules;
    std::optional<Error> past;
    std::uint64_t end = UINT64_MAX;
    const auto zip = ZipMembers::Open(file.Descriptor(), file.Size(),
                                      [&](std::uint64_t i, const CountedEntry& e) {
                                          if (!past) {
                                              past = counting.Count(e.regular, e.named, e.size);
                                              end = past ? i : end;
                                          }
                                      });
    if (!zip) {
        return std::nullopt;
    }
    lastReader = ArchiveReader::Zip;
    const zip_walk::Ended ended =
        zip_walk::ZipWalk<Result>(*zip, rules, walk, helpers, std::min(end, zip->Count()), runs)
            .Run();
    if (ended.stopped) {
        return std::optional<Error>();
    }
    if (!ended.handOnAt) {
        return past;
    }
    lastReader =
        *ended.handOnAt == 0 ? ArchiveReader::Libarchive : ArchiveReader::ZipThenLibarchive;
    return WalkLibarchive(file, archivePath, walk, *ended.handOnAt);
}
#endif

// The one walk: a zip the zip reader takes goes through it (on the helpers, when
// there are any and the members become rows), any other archive through libarchive.
template <class Result>
std::optional<Error> WalkArchive(const std::string& archivePath, const Walk<Result>& walk,
                                 MemberHelpers* helpers, const Runs<Result>* runs = nullptr) {
    lastReader = ArchiveReader::None;
    // The same checks as any file: a FIFO named x.zip must not block the reader.
    FileSource file;
    if (auto error = file.Open(archivePath)) {
        return error;
    }
    if constexpr (!std::is_same_v<Result, RomReadResult>) {
        helpers = nullptr;
    }
#ifndef _WIN32
    if (walk.packing == Packing::Archive) {
        if (auto walked = WalkZip(file, archivePath, walk, helpers, runs)) {
            return std::move(*walked);
        }
    }
#endif
    (void)helpers;
    (void)runs;
    lastReader = ArchiveReader::Libarchive;
    return WalkLibarchive(file, archivePath, walk, 0);
}

// A member's bytes gathered whole; its size is held to the limit by the rules and
// the source.
WholeRead ReadWhole(ByteSource& bytes, const std::string& rowPath) {
    try {
        std::string whole;
        whole.reserve(static_cast<std::size_t>(bytes.Size()));
        if (bytes.Lends()) {
            for (;;) {
                LendStep step = bytes.Lend();
                if (auto* error = std::get_if<Error>(&step)) {
                    return std::move(*error);
                }
                const auto lent = std::get<std::span<const std::uint8_t>>(step);
                if (lent.empty()) {
                    return whole;
                }
                whole.append(reinterpret_cast<const char*>(lent.data()), lent.size());
            }
        }
        std::uint8_t block[kArchiveBlock];
        for (;;) {
            ReadStep step = bytes.Next(block);
            if (auto* error = std::get_if<Error>(&step)) {
                return std::move(*error);
            }
            const std::size_t n = std::get<std::size_t>(step);
            if (n == 0) {
                return whole;
            }
            whole.append(reinterpret_cast<const char*>(block), n);
        }
    } catch (const std::bad_alloc&) {
        return Error{Failure::OutOfMemory, rowPath, {}};
    }
}

}  // namespace

std::optional<Error> ReadArchive(const std::string& archivePath,
                                 const std::function<bool(std::string_view fileName)>& take,
                                 const MemberReader& read, const MemberHandler& handle,
                                 std::uint64_t memberLimit, MemberHelpers* helpers) {
    const Walk<RomReadResult> walk{take, read, handle, memberLimit};
    return WalkArchive(archivePath, walk, helpers);
}

std::optional<Error> ReadArchiveInRuns(const std::string& archivePath,
                                       const std::function<bool(std::string_view fileName)>& take,
                                       const MemberReader& read, const MemberRuns& runs,
                                       std::uint64_t memberLimit, MemberHelpers* helpers) {
    // libarchive hands each member as it reads it: through a run of one.
    std::unique_ptr<MemberRun> one;
    const MemberHandler handle = [&](const ArchiveMember& member, RomReadResult result) {
        if (!one) {
            one = runs();
        }
        one->Add(member, std::move(result));
        return one->Hand();
    };
    const Walk<RomReadResult> walk{take, read, handle, memberLimit};
    return WalkArchive(archivePath, walk, helpers, &runs);
}

std::optional<Error> ReadArchiveWhole(const std::string& path, Packing packing,
                                      const std::function<bool(std::string_view fileName)>& take,
                                      const WholeHandler& handle, std::uint64_t limit) {
    const std::function<WholeRead(ByteSource&, const std::string&)> read = ReadWhole;
    const Walk<WholeRead> walk{take, read, handle, limit, true, packing};
    return WalkArchive(path, walk, nullptr);
}

}  // namespace zider
