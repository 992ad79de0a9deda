// The walk of a zip that the zip reader reads, for archive.cpp alone: the directory
// is read a chunk at a time and handed out in ranges of entries, which the helpers
// (or, without them, this thread) decode, judge by the member rules and read; this
// thread only cuts the ranges and hands the ranges' runs in member order. Nothing
// per member is made on it: each member's result, and what the run makes of it, is
// made where it was read.
#pragma once

#ifndef _WIN32

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "files/archive_rules.h"
#include "files/zip_members.h"

namespace zider::zip_walk {

using archive_rules::MemberRules;
using archive_rules::Walk;

// A member whose result could not be made for want of memory.
template <class Result>
Result OutOfMemory(const std::string& rowPath) {
    return Error{Failure::OutOfMemory, rowPath, {}};
}

// A member the zip reader holds, inflated and read as any other; read gives a Result.
template <class Result>
Result InflateAs(const ZipMembers::Packed& packed, const std::string& rowPath,
                 const std::function<Result(ByteSource&, const std::string&)>& read) {
    if constexpr (std::is_same_v<Result, RomReadResult>) {
        return ZipMembers::Inflate(packed, rowPath, read);
    } else {
        // Inflate always hands its source over, damaged or not, and the source's
        // failure is what read makes of it.
        std::optional<Result> made;
        ZipMembers::Inflate(packed, rowPath, [&](ByteSource& bytes, const std::string& path) {
            made = read(bytes, path);
            return RomReadResult(Error{Failure::Read, path, {}});
        });
        return made ? std::move(*made) : Result(Error{Failure::Read, rowPath, {}});
    }
}

// How a walk ended.
struct Ended {
    bool stopped = false;  // the handler stopped it
    // The member from which libarchive reads the archive, its local header saying
    // other than the directory.
    std::optional<std::uint64_t> handOnAt;
};

template <class Result>
using RunsOf = std::function<std::unique_ptr<MemberRunOf<Result>>()>;

// The run of a walk without runs of its own: each member goes to the walk's handler
// as it is handed.
template <class Result>
class HandlerRun final : public MemberRunOf<Result> {
  public:
    explicit HandlerRun(MemberRules<Result>& rules) : rules_(rules) {}
    // Room for count members, made on the walking thread, so that Add never throws.
    void Reserve(std::size_t count) {
        members_.clear();
        members_.reserve(count);
    }
    void Add(ArchiveMember member, Result result) override {
        members_.emplace_back(std::move(member), std::move(result));
    }
    bool Hand() override {
        bool go = true;
        for (auto& [member, result] : members_) {
            if (go && rules_.Hand(member, std::move(result)).stop) {
                go = false;
            }
        }
        members_.clear();
        return go;
    }

  private:
    MemberRules<Result>& rules_;
    std::vector<std::pair<ArchiveMember, Result>> members_;
};

template <class Result>
class ZipWalk {
    using Decision = typename MemberRules<Result>::Decision;
    using Kind = typename Decision::Kind;

  public:
    // Walks the members [0, end); helpers may be null, and so may runs, which then
    // hand each member to the walk's handler.
    ZipWalk(const ZipMembers& zip, MemberRules<Result>& rules, const Walk<Result>& walk,
            MemberHelpers* helpers, std::uint64_t end, const RunsOf<Result>* runs = nullptr)
        : zip_(zip), rules_(rules), walk_(walk), helpers_(helpers), end_(end), runs_(runs) {}
    ZipWalk(const ZipWalk&) = delete;
    ZipWalk& operator=(const ZipWalk&) = delete;

    // Every range posted has been read before this returns: they use what this holds.
    ~ZipWalk() {
        std::unique_lock lock(mutex_);
        while (posted_ > 0) {
            lock.unlock();
            const bool ran = helpers_->RunOne();
            lock.lock();
            if (!ran && posted_ > 0) {
                done_.wait(lock);
            }
        }
    }

    Ended Run() {
        ZipMembers::Walk directory(zip_);
        std::uint64_t index = 0;
        while (index < end_) {
            const auto chunk = directory.Next();
            if (!chunk) {
                // Only an archive changed since its directory was checked: libarchive
                // judges the rest.
                return *HandReady(true, Ended{false, index});
            }
            std::span<const std::uint8_t> rest((*chunk)->bytes.get(), (*chunk)->size);
            for (std::size_t i = 0; i < (*chunk)->count && index < end_;) {
                std::unique_ptr<Range> range = FreeRange();
                range->chunk = *chunk;
                range->offset = static_cast<std::size_t>(rest.data() - (*chunk)->bytes.get());
                range->first = index;
                std::uint64_t bytes = 0;
                while (i < (*chunk)->count && index < end_ && range->count < kRangeMembers &&
                       bytes < kRangeBytes) {
                    const std::optional<zip::CentralEntry> e = zip::DecodeEntry(rest);
                    if (!e) {
                        break;  // the reading of the range tells it
                    }
                    bytes += e->packedSize + 1;
                    rest = rest.subspan(e->length);
                    ++i;
                    ++index;
                    ++range->count;
                }
                if (range->count == 0) {
                    range->count = 1;
                    i = (*chunk)->count;
                    ++index;
                }
                Post(std::move(range), index == end_);
                if (auto ended = HandReady(false, {})) {
                    return *ended;
                }
            }
        }
        return HandReady(true, Ended{}).value_or(Ended{});
    }

  private:
    // A range is this many members at most, and ends at the first past this many
    // stored bytes: small members cost a helper no more waking than large ones, and
    // large ones spread over the helpers.
    static constexpr std::size_t kRangeMembers = 64;
    static constexpr std::uint64_t kRangeBytes = std::uint64_t{1} << 20;
    // Members read ahead of the one handed next.
    static constexpr std::size_t kMaxAhead = 4096;

    // A range is made once and reused, with its run, once it is handed.
    struct Range {
        std::shared_ptr<const zip::Chunk> chunk;
        std::size_t offset = 0;  // of its first entry in the chunk
        std::uint64_t first = 0;
        std::size_t count = 0;
        std::unique_ptr<MemberRunOf<Result>> run;
        HandlerRun<Result>* handler = nullptr;  // run, when it is the walk's handler
        // The members before `stop` are in the run; at stop the walk hands on to
        // libarchive, or throws what was thrown before the member had a name, or
        // while its error was made: the walk's own failure, thrown on this thread.
        std::size_t stop = 0;
        bool handOn = false;
        std::exception_ptr thrown;
        bool done = false;
    };

    std::unique_ptr<Range> FreeRange() {
        if (free_.empty()) {
            return std::make_unique<Range>();
        }
        std::unique_ptr<Range> range = std::move(free_.back());
        free_.pop_back();
        range->count = 0;
        return range;
    }

    void Post(std::unique_ptr<Range> range, bool last) {
        Range* r = range.get();
        if (!r->run) {
            if (runs_ != nullptr) {
                r->run = (*runs_)();
            } else {
                auto handler = std::make_unique<HandlerRun<Result>>(rules_);
                r->handler = handler.get();
                r->run = std::move(handler);
            }
        }
        if (r->handler != nullptr) {
            r->handler->Reserve(r->count);
        }
        r->stop = r->count;
        r->handOn = false;
        r->thrown = nullptr;
        r->done = false;
        order_.push_back(std::move(range));
        ahead_ += r->count;
        // The last range is read here when nothing else is: this thread would only
        // wait for it, and a one-member zip then costs the helpers nothing.
        if (helpers_ == nullptr || (last && order_.size() == 1)) {
            Read(*r);
            r->done = true;
            return;
        }
        {
            std::lock_guard lock(mutex_);
            ++posted_;
        }
        helpers_->Post([this, r] {
            Read(*r);
            // Told under the lock: once posted_ is zero the walk may end and take the
            // condition with it.
            std::lock_guard lock(mutex_);
            r->done = true;
            --posted_;
            done_.notify_all();
        });
    }

    // Decodes, judges and reads the range's members into its run, on whichever
    // thread runs it.
    void Read(Range& r) const {
        std::span<const std::uint8_t> rest(r.chunk->bytes.get() + r.offset,
                                           r.chunk->size - r.offset);
        const ZipMembers::Together together = zip_.ReadTogether(rest, r.count);
        ArchiveMember member;
        for (std::size_t k = 0; k < r.count; ++k) {
            member.rowPath.clear();
            try {
                const std::optional<zip::CentralEntry> e = zip::DecodeEntry(rest);
                if (!e) {
                    r.stop = k;
                    r.handOn = true;
                    return;
                }
                rest = rest.subspan(e->length);
                Decision d = rules_.Judge(ZipMembers::EntryOf(*e), r.first + k + 1, nullptr);
                const ZipMembers::Packed packed = zip_.Load(*e, d.kind == Kind::Read, together);
                if (packed.disagrees) {
                    r.stop = k;
                    r.handOn = true;
                    return;
                }
                if (d.kind == Kind::Skip) {
                    continue;
                }
                member = std::move(d.member);
                Result result = d.kind == Kind::Hand
                                    ? Result(std::move(*d.refusal))
                                    : InflateAs<Result>(packed, member.rowPath, walk_.read);
                r.run->Add(std::move(member), std::move(result));
            } catch (...) {
                // A reader is no reader's own thread: what it meets is the member's error.
                try {
                    if (member.rowPath.empty()) {
                        throw;
                    }
                    Result failed = Caught(member.rowPath);
                    r.run->Add(std::move(member), std::move(failed));
                } catch (...) {
                    r.stop = k;
                    r.thrown = std::current_exception();
                    return;
                }
            }
        }
    }

    // What the exception being handled makes of the member at rowPath.
    static Result Caught(const std::string& rowPath) {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            return OutOfMemory<Result>(rowPath);
        } catch (const Error& error) {
            return error;
        } catch (const std::exception& e) {
            return Error{Failure::Read, rowPath, e.what()};
        } catch (...) {
            return Error{Failure::Read, rowPath, "unknown exception"};
        }
    }

    bool Done(const Range& r) {
        std::lock_guard lock(mutex_);
        return r.done;
    }

    // Hands the ranges read at the front; with all, waits for every one, and
    // otherwise only as long as too many are ahead. Something once the walk ends
    // here: the handler stopped it, or a member is libarchive's (then ending).
    std::optional<Ended> HandReady(bool all, std::optional<Ended> ending) {
        while (!order_.empty()) {
            Range& head = *order_.front();
            if (!Done(head) && !all && ahead_ < kMaxAhead) {
                return std::nullopt;
            }
            Wait(head);
            if (!head.run->Hand()) {
                return Ended{true, std::nullopt};
            }
            // The ranges behind stay until the walk ends: helpers may be reading them.
            if (head.handOn) {
                return Ended{false, head.first + head.stop};
            }
            if (head.thrown) {
                std::rethrow_exception(head.thrown);
            }
            ahead_ -= head.count;
            head.chunk.reset();
            free_.push_back(std::move(order_.front()));
            order_.pop_front();
        }
        return ending;
    }

    // Until the range is read, running posted jobs (of any archive) meanwhile.
    void Wait(const Range& r) {
        std::unique_lock lock(mutex_);
        while (!r.done) {
            lock.unlock();
            const bool ran = helpers_->RunOne();
            lock.lock();
            if (!ran && !r.done) {
                done_.wait(lock);
            }
        }
    }

    const ZipMembers& zip_;
    MemberRules<Result>& rules_;
    const Walk<Result>& walk_;
    MemberHelpers* helpers_;
    const std::uint64_t end_;
    const RunsOf<Result>* runs_;
    std::deque<std::unique_ptr<Range>> order_;
    std::vector<std::unique_ptr<Range>> free_;  // handed, for the next ranges
    std::size_t ahead_ = 0;
    std::mutex mutex_;
    std::condition_variable done_;
    std::size_t posted_ = 0;
};

}  // namespace zider::zip_walk

#endif  // _WIN32
