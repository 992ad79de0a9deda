#include "files/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

#include "core/ascii.h"
#include "core/name_text.h"
#include "files/file_source.h"
#include "files/zip_members.h"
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

// One member's bytes straight out of the decompressor's own blocks, lent in place,
// exactly as many as the archive declares: more or fewer is damage, not a file
// that changed.
class MemberSource final : public ByteSource {
  public:
    MemberSource(archive* a, std::uint64_t size, const std::string& rowPath)
        : archive_(a), size_(size), rowPath_(rowPath) {}

    std::uint64_t Size() const override { return size_; }

    ReadStep Next(std::span<std::uint8_t>) override { return std::size_t{0}; }

    bool Lends() const override { return true; }

    LendStep Lend() override {
        if (block_.empty() && hole_ == 0) {
            const void* bytes = nullptr;
            std::size_t length = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(archive_, &bytes, &length, &offset);
            if (status == ARCHIVE_EOF) {
                if (seen_ < size_) {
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

// The row path of a member that has no name to show: its place in the archive.
std::string UnnamedRowPath(const std::string& archivePath, std::uint64_t place) {
    return archivePath + kMemberSeparator + '#' + std::to_string(place);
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

// The rules every member goes through, whichever library reads it: names, the
// archive's total, the choice of members, and the refusals before any byte is read.
class MemberRules {
  public:
    MemberRules(const std::string& archivePath, std::uint64_t archiveSize,
                std::uint64_t memberLimit, const std::function<bool(std::string_view)>& take,
                const MemberHandler& handle)
        : archivePath_(archivePath),
          shownArchive_(PathText(archivePath)),
          maxTotal_(MaxArchiveTotal(archiveSize)),
          memberLimit_(memberLimit),
          take_(take),
          handle_(handle) {}

    struct Step {
        bool stop = false;
        std::optional<Error> error;  // the archive's own, when it stops the walk
    };

    // What becomes of the next entry in member order.
    struct Decision {
        enum class Kind { Skip, Hand, Read, Stop } kind = Kind::Skip;
        ArchiveMember member;
        std::optional<Error> refusal;  // to hand, unread
        std::optional<Error> error;    // the archive's own, stopping the walk
    };

    Decision Decide(const ArchiveEntry& e) {
        using Kind = Decision::Kind;
        ++place_;
        if (!e.regular) {
            return {};  // folders are walked through their members' paths
        }
        if (!e.storedPath || e.storedPath->empty()) {
            ArchiveMember unnamed{UnnamedRowPath(shownArchive_, place_), {}};
            Error error{Failure::Name, unnamed.rowPath, {}};
            return {Kind::Hand, std::move(unnamed), std::move(error), std::nullopt};
        }
        // Every member within the member limit counts, taken or not: skipping one in a
        // solid 7z block inflates it all the same. Declared sizes are held to the
        // bytes, so their sum bounds the work.
        if (e.size <= memberLimit_) {
            total_ += e.size;
            if (total_ > maxTotal_) {
                return {Kind::Stop, {}, std::nullopt, Error{Failure::TooLarge, archivePath_, {}}};
            }
        }
        const std::string memberPath = PathText(*e.storedPath);
        ArchiveMember member{shownArchive_ + kMemberSeparator + memberPath,
                             std::string(MemberFileName(memberPath))};
        if (!take_(member.fileName)) {
            return {};
        }
        const auto refused = [&](Failure what, std::string reason) {
            Error error{what, member.rowPath, std::move(reason)};
            return Decision{Kind::Hand, std::move(member), std::move(error), std::nullopt};
        };
        if (!e.sized) {
            return refused(Failure::Damaged, "member size not declared");
        }
        if (e.encrypted) {
            return refused(Failure::Encrypted, {});
        }
        if (e.size > memberLimit_) {
            return refused(Failure::TooLarge, {});
        }
        return {Kind::Read, std::move(member), std::nullopt, std::nullopt};
    }

    // The next entry in member order, read at once by readBytes(rowPath).
    template <class ReadBytes>
    Step Entry(const ArchiveEntry& e, ReadBytes readBytes) {
        Decision d = Decide(e);
        switch (d.kind) {
            case Decision::Kind::Skip:
                return {};
            case Decision::Kind::Stop:
                return Step{true, std::move(d.error)};
            case Decision::Kind::Hand:
                return Hand(d.member, std::move(*d.refusal));
            case Decision::Kind::Read:
                break;
        }
        return Hand(d.member, readBytes(d.member.rowPath));
    }

    Step Hand(const ArchiveMember& member, RomReadResult result) {
        return Step{!handle_(member, std::move(result)), std::nullopt};
    }

  private:
  private:
    const std::string& archivePath_;
    const std::string shownArchive_;
    const std::uint64_t maxTotal_;
    const std::uint64_t memberLimit_;
    const std::function<bool(std::string_view)>& take_;
    const MemberHandler& handle_;
    std::uint64_t total_ = 0;
    std::uint64_t place_ = 0;
};

// One pass over libarchive's headers, member after member.
std::optional<Error> WalkHeaders(archive* a, const std::string& archivePath, MemberRules& rules,
                                 const MemberReader& read) {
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
        MemberRules::Step step = rules.Entry(EntryOf(entry), [&](const std::string& rowPath) {
            MemberSource source(a, static_cast<std::uint64_t>(archive_entry_size(entry)), rowPath);
            RomReadResult result = read(source, rowPath);
            memberFailed = source.Failed();
            return result;
        });
        if (step.stop) {
            return std::move(step.error);
        }
    }
}

// The members of a zip that minizip reads, in the directory's order.
std::optional<Error> WalkZip(ZipMembers& zip, MemberRules& rules, const MemberReader& read) {
    for (std::size_t i = 0; i < zip.Count(); ++i) {
        MemberRules::Step step = rules.Entry(zip.Entry(i), [&](const std::string& rowPath) {
            return ZipMembers::Inflate(zip.Load(i), rowPath, read);
        });
        if (step.stop) {
            return std::move(step.error);
        }
    }
    return std::nullopt;
}

// The same walk with the members inflated and read on the helpers while this
// thread takes the next members' stored bytes and hands the results in member
// order. Members read ahead of the one handed next are bounded in number and in
// stored bytes, so memory stays flat for an archive of any size.
class ZipBeside {
  public:
    ZipBeside(ZipMembers& zip, MemberRules& rules, const MemberReader& read, MemberHelpers& helpers)
        : zip_(zip), rules_(rules), read_(read), helpers_(helpers) {}
    ZipBeside(const ZipBeside&) = delete;
    ZipBeside& operator=(const ZipBeside&) = delete;

    // Every job posted has ended before this returns: they use what this holds.
    ~ZipBeside() {
        std::unique_lock lock(mutex_);
        while (posted_ > 0) {
            lock.unlock();
            const bool ran = helpers_.RunOne();
            lock.lock();
            if (!ran && posted_ > 0) {
                done_.wait(lock);
            }
        }
    }

    std::optional<Error> Run() {
        using Kind = MemberRules::Decision::Kind;
        for (std::size_t i = 0; i < zip_.Count(); ++i) {
            MemberRules::Decision d = rules_.Decide(zip_.Entry(i));
            if (d.kind == Kind::Skip) {
                continue;
            }
            if (d.kind == Kind::Stop) {
                PostBatch();
                if (!HandReady(true)) {
                    return std::nullopt;
                }
                return std::move(d.error);
            }
            auto pending = std::make_unique<Pending>();
            pending->member = std::move(d.member);
            if (d.kind == Kind::Hand) {
                pending->result = std::move(*d.refusal);
                pending->ready = true;
            } else {
                pending->packed = zip_.Load(i);
                batchBytes_ += pending->packed.size;
                batch_.push_back(pending.get());
            }
            order_.push_back(std::move(pending));
            if (batch_.size() >= kBatch || batchBytes_ >= kBatchBytes) {
                PostBatch();
            }
            if (!HandReady(false)) {
                return std::nullopt;
            }
        }
        // The last run is inflated here: this thread would only wait for it, and a
        // one-member zip then costs the helpers nothing.
        PostBatch(/*here=*/true);
        HandReady(true);
        return std::nullopt;
    }

  private:
    static constexpr std::size_t kMaxAhead = 4096;
    static constexpr std::size_t kMaxAheadBytes = std::size_t{32} << 20;
    static constexpr std::size_t kBatch = 64;
    static constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

    struct Pending {
        ArchiveMember member;
        ZipMembers::Packed packed;
        RomReadResult result;
        bool ready = false;
    };

    // Members go to the helpers a run at a time, so that small ones cost a helper
    // no more waking than large ones; here, the run is inflated on this thread.
    void PostBatch(bool here = false) {
        if (batch_.empty()) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            ++posted_;
            aheadBytes_ += batchBytes_;
        }
        auto job = [this, run = std::move(batch_), bytes = batchBytes_] {
            for (Pending* p : run) {
                RomReadResult result = Guarded(*p);
                p->packed.bytes.reset();
                std::lock_guard lock(mutex_);
                p->result = std::move(result);
                p->ready = true;
            }
            // Told under the lock: once posted_ is zero the walk may end and take the
            // condition with it.
            std::lock_guard lock(mutex_);
            --posted_;
            aheadBytes_ -= bytes;
            done_.notify_all();
        };
        if (here) {
            job();
        } else {
            helpers_.Post(std::move(job));
        }
        batch_.clear();
        batchBytes_ = 0;
    }

    // A helper is no reader's own thread: what it meets comes back as the member's
    // error rather than ending the program.
    RomReadResult Guarded(const Pending& p) {
        try {
            return ZipMembers::Inflate(p.packed, p.member.rowPath, read_);
        } catch (const std::bad_alloc&) {
            return Error{Failure::TooLarge, p.member.rowPath, {}};
        } catch (const Error& error) {
            return error;
        } catch (const std::exception& e) {
            return Error{Failure::Read, p.member.rowPath, e.what()};
        } catch (...) {
            return Error{Failure::Read, p.member.rowPath, "unknown exception"};
        }
    }

    bool TooFarAhead() {
        std::lock_guard lock(mutex_);
        return order_.size() >= kMaxAhead || aheadBytes_ > kMaxAheadBytes;
    }

    // Hands the members ready at the front; with all, waits for every one (and only
    // as long as too many are ahead otherwise). False once the handler stops the walk.
    bool HandReady(bool all) {
        while (!order_.empty()) {
            Pending& head = *order_.front();
            {
                std::unique_lock lock(mutex_);
                while (!head.ready) {
                    lock.unlock();
                    if (!all && !TooFarAhead()) {
                        return true;
                    }
                    PostBatch();  // the head may be in it
                    const bool ran = helpers_.RunOne();
                    lock.lock();
                    if (!ran && !head.ready) {
                        done_.wait(lock);
                    }
                }
            }
            const bool stop = rules_.Hand(head.member, std::move(head.result)).stop;
            order_.pop_front();
            if (stop) {
                return false;
            }
        }
        return true;
    }

    ZipMembers& zip_;
    MemberRules& rules_;
    const MemberReader& read_;
    MemberHelpers& helpers_;
    std::deque<std::unique_ptr<Pending>> order_;
    std::vector<Pending*> batch_;
    std::size_t batchBytes_ = 0;
    std::mutex mutex_;
    std::condition_variable done_;
    std::size_t posted_ = 0;
    std::size_t aheadBytes_ = 0;
};

}  // namespace

std::optional<Error> ReadArchive(const std::string& archivePath,
                                 const std::function<bool(std::string_view fileName)>& take,
                                 const MemberReader& read, const MemberHandler& handle,
                                 std::uint64_t memberLimit, MemberHelpers* helpers) {
    // The same checks as any file: a FIFO named x.zip must not block the reader.
    FileSource file;
    if (auto error = file.Open(archivePath)) {
        return error;
    }
#ifndef _WIN32
    if (auto zip = ZipMembers::Open(file.Descriptor(), file.Size())) {
        MemberRules rules(archivePath, file.Size(), memberLimit, take, handle);
        if (helpers != nullptr) {
            return ZipBeside(*zip, rules, read, *helpers).Run();
        }
        return WalkZip(*zip, rules, read);
    }
#endif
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
    MemberRules rules(archivePath, file.Size(), memberLimit, take, handle);
    return WalkHeaders(a.get(), archivePath, rules, read);
}

}  // namespace zider
