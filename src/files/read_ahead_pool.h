// The ReadAhead's own members, over the state it shares with its workers
// (read_ahead_shared.h); included by read_ahead.h.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/read_ahead_shared.h"

namespace zider {

// The paths are not known yet, so every job gets a worker; a negative jobs counts as 0.
template <class Made>
ReadAhead<Made>::ReadAhead(ReadOptions options, int jobs, Finish finish, PathReader reader)
    : ReadAhead(options, jobs, std::move(finish), std::move(reader), std::max(jobs, 0)) {}

// Eight jobs for three ROM paths start three workers, but the window still follows jobs. Add moves
// the strings out, so the workers are counted before it runs.
template <class Made>
ReadAhead<Made>::ReadAhead(std::vector<std::string> paths, ReadOptions options, int jobs,
                           Finish finish, PathReader reader)
    : ReadAhead(options, jobs, std::move(finish), std::move(reader), WorkersFor(paths, jobs)) {
    Add(paths);
    Close();
}

template <class Made>
ReadAhead<Made>::ReadAhead(ReadOptions options, int jobs, Finish finish, PathReader reader,
                           int workers)
    : shared_(std::make_shared<read_pool::Shared<Made>>()), jobs_(std::max(jobs, 0)) {
    auto& s = *shared_;
    s.options = options;
    s.reader = std::move(reader);
    s.finish = std::move(finish);
    // Two jobs give max(64, 32) = 64 slots, eight give 128.
    s.window = std::max(read_pool::kLeastWindow,
                        static_cast<std::size_t>(jobs_) * read_pool::kAheadPerJob);
    // Sized before a worker starts and not resized later, as slots are referred to outside the
    // lock too.
    s.ring.resize(s.window);
    // Each worker holds the shared state, so one that outlives this object still has
    // everything it touches.
    if (workers > 0 &&
        read_pool::StartWorkers(workers, [shared = shared_] { shared->Work(); }) == 0) {
        jobs_ = 0;  // not one thread to be had: the taking thread reads each path itself
    }
}

template <class Made>
ReadAhead<Made>::~ReadAhead() {
    {
        // Set under the lock, so that a worker between testing its condition and going to sleep
        // cannot miss it.
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->workFree.notify_all();
    shared_->itemsTaken.notify_all();
}

template <class Made>
void ReadAhead<Made>::Add(std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    auto& s = *shared_;
    bool wakeWorker = false;
    bool wakeTaker = false;
    {
        std::lock_guard lock(s.mutex);
        // After Skip(5) on an empty pool nextToRead is 6: paths 0 to 5 are counted and dropped
        // here, and path 6 is the first one queued.
        for (std::string& p : paths) {
            // A path skipped before it came is never read.
            if (s.count++ >= s.nextToRead) {
                s.paths.push_back(std::move(p));
            }
        }
        wakeWorker = s.idleWorkers > 0 && s.Claimable();
        // Only a taker that reads for itself waits for a path to be given; with workers it is a
        // read that wakes it.
        wakeTaker = s.takerWaiting && jobs_ == 0;
    }
    // One worker; it wakes the next while there is work left (Work).
    if (wakeWorker) {
        s.workFree.notify_one();
    }
    if (wakeTaker) {
        s.resultReady.notify_one();
    }
}

template <class Made>
void ReadAhead<Made>::Close() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
    }
    shared_->resultReady.notify_one();
}

template <class Made>
std::size_t ReadAhead<Made>::Count() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->count;
}

template <class Made>
bool ReadAhead<Made>::Beyond(std::size_t k) const {
    std::lock_guard lock(shared_->mutex);
    return shared_->closed && k >= shared_->count;
}

template <class Made>
void ReadAhead<Made>::TakeInParts() {
    std::lock_guard lock(shared_->mutex);
    shared_->inParts = true;
}

template <class Made>
bool ReadAhead<Made>::Take(std::size_t k, std::chrono::milliseconds wait, TakenPart<Made>& into) {
    auto& s = *shared_;
    into.made.Clear();
    // Where k lies past the run, FromRun uses the run up and the lock is taken below.
    if (s.runAt < s.runEnd && s.FromRun(k, into)) {
        return true;
    }
    if (jobs_ == 0) {
        return s.ReadHere(k, wait, into);
    }
    std::unique_lock lock(s.mutex);
    // With a window of 64, taking path 10 while 11 to 14 are done leaves held at 11 and taken at
    // 15. Claims stop before path 75 until held moves on to 15 here.
    if (s.held != s.taken) {
        // The run the taker was in is over: the workers may fill its slots.
        s.LetRunGo();
        if (s.WorkerToWake()) {
            s.workFree.notify_one();
        }
    }
    s.takerWaiting = true;
    s.takerWants = k;
    // TakerToWake scans on from here, so a new wait starts its stretch afresh.
    s.wakeSeen = k + 1;
    const bool ready = s.resultReady.wait_for(lock, wait, [&] {
        if (k >= s.count) {
            return s.closed;
        }
        // The slot of an unclaimed path may still carry the done flag of path k - window, which
        // Claim clears, so it must not be looked at yet.
        if (k < s.taken || k >= s.nextToRead) {
            return false;
        }
        const auto& slot = s.At(k);
        return slot.done || (s.inParts && slot.made.Size() >= read_pool::kPartReady);
    });
    s.takerWaiting = false;
    // A closed pool ends the wait as ready for a path that will never come; that still gives
    // false.
    if (!ready || k >= s.count) {
        return false;
    }
    auto& slot = s.At(k);
    s.Settle(k);
    into.made.Append(slot.made);
    into.last = slot.done;
    // A part leaves taken where it is, so the next call asks for the same k. The path is copied,
    // as the slot needs it until its last part.
    if (!slot.done) {
        into.path = slot.path;
        lock.unlock();
        s.itemsTaken.notify_all();
        return true;
    }
    std::swap(into.path, slot.path);
    // Swapped out while the lock is held: once held moves on, a worker may claim this slot for
    // path k + window.
    if (slot.unmade) {
        std::swap(s.taking.item, s.unmadeItems[k % s.window]);
        s.taking.held = true;
        slot.unmade = false;
    }
    // Goes before Advanced, which works out the free room from held and then unlocks.
    s.TakeRunAfter(k);
    s.Advanced(lock);
    // The finish step runs here without the lock, so a slow one does not hold up the worker.
    if (!s.MakeHeld(s.taking, into.made)) {
        s.MakeOutOfMemory(into.path, into.made);
    }
    return true;
}

template <class Made>
std::optional<std::vector<Made>> ReadAhead<Made>::Take(std::size_t k,
                                                       std::chrono::milliseconds wait) {
    TakenPart<Made> part;
    std::vector<Made> whole;
    // Without parts the first one is already the last, so the loop runs once.
    do {
        if (!Take(k, wait, part)) {
            return std::nullopt;
        }
        for (Made& made : part.made) {
            whole.push_back(std::move(made));
        }
    } while (!part.last);
    return whole;
}

template <class Made>
void ReadAhead<Made>::Skip(std::size_t k) {
    auto& s = *shared_;
    // With a run of 11 to 14, Skip(12) leaves 13 and 14 to be taken, and Skip(20) ends the run.
    s.runAt = std::min(s.runEnd, std::max(s.runAt, k + 1));
    std::unique_lock lock(s.mutex);
    s.taken = std::max(s.taken, k + 1);
    if (s.runAt == s.runEnd) {
        s.LetRunGo();
    }
    // A worker that had not claimed it yet never will.
    s.DropUnclaimed();
    s.Advanced(lock);
    s.itemsTaken.notify_all();
}

template <class Made>
void ReadAhead<Made>::MakeOnTakerWithOneWorker() {
    if (jobs_ != 1) {
        return;
    }
    auto& s = *shared_;
    std::lock_guard lock(s.mutex);
    // One place for each ring slot, found by the same k % window.
    s.unmadeItems.resize(s.window);
    s.takerMakes = true;
}

template <class Made>
void ReadAhead<Made>::TellNoMembersBeingRead() {
    std::lock_guard lock(shared_->mutex);
    shared_->tellMembers = false;
}

template <class Made>
std::string ReadAhead<Made>::MemberBeingRead(std::size_t k) const {
    // Returned as a copy, since the worker may replace or erase the name once the lock is free.
    std::lock_guard lock(shared_->mutex);
    const auto it = shared_->members.find(k);
    return it == shared_->members.end() ? std::string() : it->second;
}

}  // namespace zider
