// The state a ReadAhead shares with its workers: the ring of paths, its results and
// the waking of the taker; read_ahead.h's head tells who may touch what.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/archive.h"
#include "files/read_guarded.h"

namespace zider {
namespace read_pool {

// Paths read ahead of the taker per worker: enough that a worker seldom waits for
// the taker, few enough that memory stays bounded for a drop of any size.
inline constexpr std::size_t kAheadPerJob = 16;
// The least window: a pool of one or two workers still reads well ahead, so that the
// taker is woken for a run of paths, not for every few.
inline constexpr std::size_t kLeastWindow = 64;
// Values of the path the taker is in, read ahead of it when it takes them in parts;
// and of any path after it, so that the window holds little for archives waiting.
inline constexpr std::size_t kPartItems = 1024;
inline constexpr std::size_t kAheadItems = 64;
// Values of one path that make a part worth waking the taker for before the path is
// done: an archive's members come in runs, not one wake-up each.
inline constexpr std::size_t kPartReady = 64;
// Values a worker makes before it hands them over, in parts.
inline constexpr std::size_t kHandEvery = 16;

// Wakes one thread waiting on wake when told to, and clears the telling.
inline void Tell(std::condition_variable& wake, bool& told) {
    if (told) {
        wake.notify_one();
        told = false;
    }
}

// Takes the lock, trying a while before sleeping for it: it is held for well under a
// microsecond at a time, and a worker put to sleep for it and woken again costs
// tens of microseconds where a pause costs tens of nanoseconds.
inline void LockSoon(std::unique_lock<std::mutex>& lock) {
    constexpr int kTries = 200;
    for (int i = 0; i < kTries; ++i) {
        if (lock.try_lock()) {
            return;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock.lock();
}

// A path's only item, read and not made yet: with a lone worker the taker makes it
// (ReadAhead::MakeOnTakerWithOneWorker), as the worker reads the next path.
struct Unmade {
    std::unique_ptr<ReadItem> item;  // kept from path to path, with its room
    bool held = false;
};

template <class Made>
struct Shared final : MemberHelpers {
    using Finish = typename ReadAhead<Made>::Finish;

    ReadOptions options;
    PathReader reader;  // empty: ReadPath, with the idle workers as helpers
    Finish finish;
    std::size_t window = 1;

    std::mutex mutex;
    // Three, so that a finished read wakes only the taker and a taken result only an
    // idle worker, never the whole pool.
    std::condition_variable workFree;     // workers wait here for a path to claim
    std::condition_variable resultReady;  // the taker waits here
    std::condition_variable itemsTaken;   // a worker ahead by a whole part waits here
    bool inParts = false;
    bool tellMembers = true;  // the member being read is kept for MemberBeingRead
    bool takerMakes = false;  // a path's only item is made by the taker (Unmade)

    struct Slot {
        std::string path;
        MadeRun<Made> made;  // made and not yet taken
        bool done = false;   // every value is in
        // The read ran out of memory where even its error could not be made: the
        // taker makes it, after the values made before.
        bool outOfMemory = false;
        bool unmade = false;  // its only item waits in unmadeItems, for the taker
    };
    std::vector<Slot> ring;         // path k in slot k % window, while in the window
    std::deque<std::string> paths;  // given and not claimed; the front is nextToRead's
    std::size_t count = 0;          // paths given
    bool closed = false;            // no more will come
    std::size_t nextToRead = 0;     // the next path a worker claims
    std::size_t taken = 0;          // paths the taker is done with
    // The taker's run (below) is [held, taken): the window counts from held, so that
    // no path claimed falls in a slot the taker reads outside the lock. held is taken
    // again once the taker next takes or skips under the lock.
    std::size_t held = 0;
    int idleWorkers = 0;
    bool takerWaiting = false;
    std::size_t takerWants = 0;  // the path the taker waits for, while takerWaiting
    // Paths after takerWants in [takerWants + 1, wakeSeen) are done: the stretch
    // TakerToWake looks for is seen once, not path by path at every read's end.
    std::size_t wakeSeen = 0;
    bool stopping = false;
    std::unordered_map<std::size_t, std::string> members;  // being read, by path
    // The taker's alone: paths done right after the one it took, handed to it under
    // that same lock, so that a taker behind the pool takes a run of them at one
    // lock, not one each. Paths [runAt, runEnd) are still to be taken; their slots
    // are the taker's, read outside the lock: they are done, so no worker touches
    // them, and none is claimed again before the taker lets the run go (held).
    std::size_t runAt = 0;
    std::size_t runEnd = 0;
    Unmade taking;  // the taker's: the item of the path it took under the lock
    // With takerMakes, by slot as ring: a path's only item, read and not made.
    std::vector<std::unique_ptr<ReadItem>> unmadeItems;
    // Members of an archive being read, posted by the worker walking it; idle workers
    // take them before any path, as the taker waits for that archive first.
    std::deque<std::function<void()>> helpJobs;

    Slot& At(std::size_t k) { return ring[k % window]; }
    bool Claimable() const { return nextToRead < count && nextToRead < held + window; }
    std::size_t Limit(std::size_t k) const { return k == taken ? kPartItems : kAheadItems; }

    void Post(std::function<void()> job) override {
        bool queued = false;
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            try {
                helpJobs.push_back(std::move(job));
                queued = true;
                wake = idleWorkers > 0;
            } catch (const std::bad_alloc&) {
                // Left as it was: the push had no room for it.
            }
        }
        if (!queued) {
            // Without memory to queue it the job runs here, which its poster, who
            // counts on it to end, would otherwise wait for.
            job();
            return;
        }
        if (wake) {
            workFree.notify_one();
        }
    }

    bool RunOne() override {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex);
            if (helpJobs.empty()) {
                return false;
            }
            job = std::move(helpJobs.front());
            helpJobs.pop_front();
        }
        job();
        return true;
    }

    // Makes item into the next value of into; what the step throws is the item's
    // error, made in turn. False when not even that could be made.
    bool Make(ReadItem& item, MadeRun<Made>& into) {
        NameError(item);
        std::optional<Error> error = Guarded([&] { finish(item, into.Next()); });
        if (!error) {
            into.Keep();
            return true;
        }
        try {
            ReadItem failed = FailedItem(item.rowPath, std::move(*error));
            finish(failed, into.Next());
            into.Keep();
            return true;
        } catch (...) {
            return false;
        }
    }

    // Hands the values made of path k so far over; in parts, waits while the path
    // holds a whole part not taken yet. False once path k is no longer wanted.
    bool Give(std::size_t k, MadeRun<Made>& own) {
        std::unique_lock lock(mutex);
        if (stopping || k < taken) {
            own.Clear();
            return false;
        }
        Slot& slot = At(k);
        slot.made.Append(own);
        // A worker about to wait for the taker wakes it in any case: the path the
        // taker waits for may be done and waiting for a run of others (TakerToWake).
        const bool full = slot.made.Size() >= Limit(k);
        if (takerWaiting && (full || (k == takerWants && slot.made.Size() >= kPartReady))) {
            resultReady.notify_one();
        }
        itemsTaken.wait(lock,
                        [&] { return stopping || k < taken || At(k).made.Size() < Limit(k); });
        return !stopping && k >= taken;
    }

    // What ReadPathInto's sink needs, behind one pointer, so that the sink is held
    // in the function without an allocation.
    struct Reading {
        Shared* shared;
        std::size_t k;
        MadeRun<Made>* own;
        bool parts;
        Unmade* unmade;      // where a path's first item goes unmade; null: made here
        bool begun = false;  // an item of the path has come
        bool outOfMemory = false;

        // The item kept unmade is made first when another follows it, so that the
        // path's values stay in order. False when not even its error could be made.
        bool MakeUnmade() {
            begun = true;
            if (unmade == nullptr || !unmade->held) {
                return true;
            }
            unmade->held = false;
            return shared->Make(*unmade->item, *own);
        }
    };

    // Makes the item held unmade, if any, after the values of into.
    bool MakeHeld(Unmade& unmade, MadeRun<Made>& into) {
        if (!unmade.held) {
            return true;
        }
        unmade.held = false;
        return Make(*unmade.item, into);
    }

    // The same for the item of path k's slot, which the caller may touch.
    bool MakeHeld(std::size_t k, MadeRun<Made>& into) {
        Slot& slot = At(k);
        if (!slot.unmade) {
            return true;
        }
        slot.unmade = false;
        return Make(*unmadeItems[k % window], into);
    }

    // The members of an archive in a row, made on the thread that read them; handed
    // on the thread walking the archive, a run at a time.
    class MadeMembers final : public MemberRun {
      public:
        explicit MadeMembers(Reading& reading) : reading_(reading) {}
        void Add(ArchiveMember member, RomReadResult result) override {
            if (failed_) {
                return;
            }
            item_.name = std::move(member.fileName);
            item_.rowPath = std::move(member.rowPath);
            item_.result = std::move(result);
            failed_ = !reading_.shared->Make(item_, made_);
        }
        bool Hand() override {
            Reading& r = reading_;
            failed_ = !r.MakeUnmade() || failed_;
            r.own->AppendEach(made_);
            if (failed_) {
                failed_ = false;
                r.outOfMemory = true;
                return false;
            }
            return !r.parts || r.own->Size() < kHandEvery || r.shared->Give(r.k, *r.own);
        }

      private:
        Reading& reading_;
        ReadItem item_;  // kept, so that its room is reused
        MadeRun<Made> made_;
        bool failed_ = false;  // not even a member's error could be made
    };

    // Reads path k into own, in parts handing them over as they come. False when
    // memory ran out where not even the path's error could be made.
    // With unmade, a path's first item goes there unmade when it is its only one.
    bool ReadInto(std::size_t k, const std::string& path, MadeRun<Made>& own, bool parts,
                  MemberHelpers* helpers, Unmade* unmade = nullptr) {
        Reading reading{this, k, &own, parts, unmade};
        const MemberRuns runs = [r = &reading]() -> std::unique_ptr<MemberRun> {
            return std::make_unique<MadeMembers>(*r);
        };
        MemberBegun begun;
        if (tellMembers) {
            begun = [this, k](const std::string& member) {
                std::lock_guard lock(mutex);
                members[k] = member;
            };
        }
        const ItemSink give = [r = &reading](ReadItem item) {
            if (r->unmade != nullptr && !r->begun && r->own->Empty()) {
                r->begun = true;
                if (!r->unmade->item) {
                    r->unmade->item = std::make_unique<ReadItem>();
                }
                *r->unmade->item = std::move(item);
                r->unmade->held = true;
                return true;
            }
            if (!r->MakeUnmade() || !r->shared->Make(item, *r->own)) {
                r->outOfMemory = true;
                return false;
            }
            return !r->parts || r->own->Size() < kHandEvery || r->shared->Give(r->k, *r->own);
        };
        try {
            if (reader) {
                for (ReadItem& item : ReadGuarded(reader, path, options, begun)) {
                    if (!give(std::move(item))) {
                        break;
                    }
                }
            } else if (auto error = Guarded(
                           [&] { ReadPathInto(path, options, begun, helpers, give, &runs); })) {
                give(FailedItem(path, std::move(*error)));
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return !reading.outOfMemory;
    }

    // The value of path's error where memory ran out, made into into if it can be.
    // Never throws, as the taker may be as short of memory as the worker was.
    void MakeOutOfMemory(const std::string& path, MadeRun<Made>& into) {
        ReadItem failed;
        try {
            failed = FailedItem(path, Error{Failure::OutOfMemory, {}, {}});
        } catch (const std::bad_alloc&) {
            failed.result = Error{Failure::OutOfMemory, {}, {}};
        }
        Make(failed, into);  // not even this: the values made before are all
    }

    // Called with the lock held by the taker about to take path k: the error the
    // worker could not make.
    void Settle(std::size_t k) {
        Slot& slot = At(k);
        if (slot.done && slot.outOfMemory) {
            MakeHeld(k, slot.made);
            MakeOutOfMemory(slot.path, slot.made);
            slot.outOfMemory = false;
        }
    }

    // Called with the lock held once path k is taken: the done paths right after it
    // go to the run. Only their flags are looked at: the lock is held for a few
    // nanoseconds a path, not for moving their values.
    void TakeRunAfter(std::size_t k) {
        std::size_t next = k + 1;
        while (next < nextToRead && At(next).done) {
            Settle(next);
            ++next;
        }
        runAt = k + 1;
        runEnd = next;
        taken = std::max(taken, next);
        held = runAt < runEnd ? runAt : taken;
    }

    // Called with the lock held by the taker: what is left of its run is let go, and
    // the window counts from taken again.
    void LetRunGo() {
        runAt = runEnd;
        held = taken;
    }

    // Path k from the run into into, if it is there, outside the lock; the paths
    // before it in the run are let go.
    bool FromRun(std::size_t k, TakenPart<Made>& into) {
        if (k < runAt) {
            return false;
        }
        runAt = std::min(k, runEnd);
        if (k >= runEnd) {
            return false;
        }
        Slot& slot = At(runAt);
        std::swap(into.path, slot.path);
        into.made.Append(slot.made);
        into.last = true;
        if (!MakeHeld(runAt++, into.made)) {
            MakeOutOfMemory(into.path, into.made);
        }
        return true;
    }

    // Called with the lock held when a path is done. The taker is woken once the
    // path it waits for is done with a stretch after it, which it then takes at one
    // lock, not a wake-up each; or once this worker finds nothing more to claim, so
    // that a done path never waits for a read that is not coming.
    bool TakerToWake() {
        if (!takerWaiting || takerWants < taken || takerWants >= nextToRead ||
            !At(takerWants).done) {
            return false;
        }
        if (!Claimable()) {
            return true;
        }
        const std::size_t stretchEnd = takerWants + window / 4;
        wakeSeen = std::max(wakeSeen, takerWants + 1);
        for (; wakeSeen < stretchEnd; ++wakeSeen) {
            if (wakeSeen >= nextToRead || !At(wakeSeen).done) {
                return false;
            }
        }
        return true;
    }

    // Called with the lock held: paths below taken are not wanted; nor are those not
    // claimed yet.
    void DropUnclaimed() {
        while (nextToRead < taken && !paths.empty()) {
            paths.pop_front();
            ++nextToRead;
        }
        nextToRead = std::max(nextToRead, taken);
    }

    // Called with the lock held: a worker has something to do, or is to stop.
    bool WorkFor() const { return stopping || !helpJobs.empty() || Claimable(); }

    // Called with the lock held: claims path nextToRead, its path copied into path
    // (false when there was no memory for the copy).
    bool Claim(std::string& path) {
        const std::size_t k = nextToRead++;
        Slot& slot = At(k);
        bool copied = true;
        try {
            path.assign(paths.front());
        } catch (const std::bad_alloc&) {
            copied = false;
        }
        std::swap(slot.path, paths.front());
        paths.pop_front();
        slot.made.Clear();
        slot.done = false;
        slot.outOfMemory = false;
        slot.unmade = false;
        return copied;
    }

    // Called with the lock held once path k is read into own: its values go to its
    // slot unless it was skipped meanwhile. True when the taker is to be woken.
    bool Finished(std::size_t k, MadeRun<Made>& own, Unmade& unmade, bool outOfMemory) {
        if (!members.empty()) {
            members.erase(k);
        }
        bool wake = false;
        if (k >= taken) {
            Slot& done = At(k);
            try {
                done.made.Append(own);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
            done.outOfMemory = outOfMemory;
            done.done = true;
            if (unmade.held) {
                std::swap(unmadeItems[k % window], unmade.item);
                done.unmade = true;
            }
            wake = TakerToWake();
        }
        own.Clear();
        unmade.held = false;
        return wake;
    }

    // A path's end and the claim of the next are made under one lock, and the taker
    // that end wakes is told once it is let go: a worker takes the lock once a path.
    void Work() {
        // Kept from path to path, so that the lock is seldom held over an allocation
        // and the values are made into room made before.
        std::string path;
        MadeRun<Made> own;
        Unmade unmade;
        bool wakeTaker = false;
        std::unique_lock lock(mutex);
        for (;;) {
            if (wakeTaker && !WorkFor()) {
                lock.unlock();
                resultReady.notify_one();
                wakeTaker = false;
                lock.lock();
            }
            ++idleWorkers;
            workFree.wait(lock, [&] { return WorkFor(); });
            --idleWorkers;
            if (stopping) {
                return;
            }
            if (!helpJobs.empty()) {
                std::function<void()> job = std::move(helpJobs.front());
                helpJobs.pop_front();
                lock.unlock();
                Tell(resultReady, wakeTaker);
                job();
                LockSoon(lock);
                continue;
            }
            const std::size_t k = nextToRead;
            bool outOfMemory = !Claim(path);
            const bool parts = inParts;
            Unmade* const keep = takerMakes ? &unmade : nullptr;
            // Idle workers are woken one by one, each by the one woken before it, while
            // there is work for them: the thread that made the work wakes one only.
            bool wakeAnother = idleWorkers > 0 && Claimable();
            lock.unlock();
            Tell(resultReady, wakeTaker);
            Tell(workFree, wakeAnother);
            outOfMemory = outOfMemory || !ReadInto(k, path, own, parts, this, keep);
            LockSoon(lock);
            if (stopping) {
                return;
            }
            wakeTaker = Finished(k, own, unmade, outOfMemory);
        }
    }

    // Called with the lock held after taken or count moved on. Idle workers are
    // woken only once a quarter of the window is free, so that a taker keeping pace
    // with the pool does not wake a worker for every path; one of them, which wakes
    // the next (Work), as that quarter is work for each. Workers held back at the
    // items of a path after the taker's may go on with it once it is the taker's.
    void Advanced(std::unique_lock<std::mutex>& lock) {
        const bool wake = WorkerToWake();
        const bool parts = inParts;
        lock.unlock();
        if (wake) {
            workFree.notify_one();
        }
        if (parts) {
            itemsTaken.notify_all();
        }
    }

    // Called with the lock held: Advanced's rule for waking an idle worker.
    bool WorkerToWake() const {
        const std::size_t free = held + window - std::min(nextToRead, held + window);
        const std::size_t waiting = count - std::min(nextToRead, count);
        return idleWorkers > 0 && Claimable() &&
               (std::min(free, waiting) >= std::max<std::size_t>(1, window / 4) ||
                nextToRead + free >= count);
    }

    // Without workers the taking thread reads path k itself, once it is given.
    bool ReadHere(std::size_t k, std::chrono::milliseconds wait, TakenPart<Made>& into) {
        std::unique_lock lock(mutex);
        takerWaiting = true;
        takerWants = k;
        const bool given = resultReady.wait_for(lock, wait, [&] { return k < count || closed; });
        takerWaiting = false;
        if (!given || k >= count) {
            return false;
        }
        taken = std::max(taken, k);
        DropUnclaimed();
        std::swap(into.path, paths.front());
        paths.pop_front();
        nextToRead = taken = held = k + 1;
        lock.unlock();
        if (!ReadInto(k, into.path, into.made, false, nullptr)) {
            MakeOutOfMemory(into.path, into.made);
        }
        lock.lock();
        members.erase(k);
        into.last = true;
        return true;
    }
};

}  // namespace read_pool
}  // namespace zider
