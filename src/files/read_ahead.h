// Reads the paths of a drop or of the lister on worker threads, a bounded stretch
// ahead of the one thread that takes the results, in the paths' order. What the
// taker sees is the same as reading each path itself at the moment it asks.
//
// Each item read is made into a Made by the finish step, on the thread that read it
// (or on the taker, MakeOnTakerWithOneWorker), and the taker gets Made values only: what the layer
// above makes of an item (the lister's row text, the window's row) is made in one place, in one
// way.
//
// The state the threads share (read_ahead_shared.h), and who may touch what:
// - One taker. Take, Skip and TakeInParts are called by one thread at a time (the
//   window's, the lister's main one); Add and Close by any one thread, the feeder.
// - The window: paths k with taken <= k < nextToRead are claimed (being read, or
//   read and not taken yet); nextToRead <= taken + window and nextToRead <= count,
//   so at most `window` paths are held ahead of the taker, for any number of paths
//   given. Path k's results live in the ring slot k % window while k is in it; a
//   slot is filled again only once its path is taken or skipped.
// - Paths given and not claimed wait in `paths`, its front path nextToRead.
// - `run` (the paths done right after the one taken, moved out together under one
//   lock) and `runAt` belong to the taker alone, outside the lock.
// - Everything else is under `mutex`. A worker reads and makes its items into
//   storage of its own, outside the lock, and hands them over under it; one whose
//   path was skipped meanwhile drops them.
// - Frees: storage circulates and is not freed while the pool lives: a worker's own
//   run is swapped into the slot, the slot's into the taker's, and the taker's empty
//   one back. The shared state is owned by the ReadAhead and by every worker, and
//   freed by the last of them: a worker blocked in a read (a hung network file) may
//   outlive the ReadAhead, and frees it on its way out.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/read_path.h"

namespace zider {

// The hardware's threads, at most 16, at least 1.
int DefaultReadJobs();

// Workers still inside a read, of every ReadAhead that has been destroyed or not.
// A program ending with some left ends without running static destructors.
int ReadWorkersRunning();

// A thread of its own reading files outside a ReadAhead counts among
// ReadWorkersRunning while one of these lives on it.
class ReadWorkerScope {
  public:
    ReadWorkerScope();
    ~ReadWorkerScope();
    ReadWorkerScope(const ReadWorkerScope&) = delete;
    ReadWorkerScope& operator=(const ReadWorkerScope&) = delete;
};

// The values made of one path's items, in order. Elements past Size() were made
// before and are kept, with the room their members hold, for the next to be made
// into: a pool in its stride allocates nothing for them.
template <class Made>
class MadeRun {
  public:
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    Made& operator[](std::size_t i) { return made_[i]; }
    const Made& operator[](std::size_t i) const { return made_[i]; }
    Made* begin() { return made_.data(); }
    Made* end() { return made_.data() + size_; }

    // The element to make the next value into, kept once Keep is called.
    Made& Next() {
        if (size_ == made_.size()) {
            made_.emplace_back();
        }
        return made_[size_];
    }
    void Keep() { ++size_; }
    // Empty again; the elements stay for reuse.
    void Clear() { size_ = 0; }
    // Appends other's values and leaves it empty: swapped when this is empty, which
    // is the common case, else moved one by one.
    void Append(MadeRun& other) {
        if (size_ == 0) {
            std::swap(made_, other.made_);
            std::swap(size_, other.size_);
        } else {
            for (std::size_t i = 0; i < other.size_; ++i) {
                Next() = std::move(other.made_[i]);
                Keep();
            }
        }
        other.Clear();
    }
    // Appends other's values one by one and leaves it empty, never swapped: other
    // keeps its own elements, so that a run that is many (an archive's ranges) never
    // comes to hold a larger one's room.
    void AppendEach(MadeRun& other) {
        for (std::size_t i = 0; i < other.size_; ++i) {
            Next() = std::move(other.made_[i]);
            Keep();
        }
        other.Clear();
    }

  private:
    std::vector<Made> made_;
    std::size_t size_ = 0;
};

// What the taker is given of one path at a time.
template <class Made>
struct TakenPart {
    std::string path;
    MadeRun<Made> made;
    bool last = true;  // every item of the path is in; false only when taken in parts
};

// The items themselves, for a taker that wants them unmade (tests, benchmarks).
inline void KeepItem(ReadItem& item, ReadItem& into) {
    into = std::move(item);
}

namespace read_pool {
template <class Made>
struct Shared;
// Starts `workers` threads running work, which keeps the shared state alive; the
// number asked for, or 0 when not one thread could be started.
int StartWorkers(int workers, std::function<void()> work);
}  // namespace read_pool

template <class Made>
class ReadAhead {
  public:
    // Makes an item into the value the taker gets, on the thread that read it: a
    // worker, or the taker itself when jobs is 0. `into` may hold what an earlier
    // item made: every field is set. It may move out of item. An exception it lets
    // out is that item's error, made in turn.
    using Finish = std::function<void(ReadItem& item, Made& into)>;

    // jobs 0 reads every path on the taking thread itself, when it is taken. The
    // paths come later through Add, from any thread, and Close ends them.
    ReadAhead(ReadOptions options, int jobs, Finish finish, PathReader reader = {});
    // All the paths at once: Add(paths), then Close.
    ReadAhead(std::vector<std::string> paths, ReadOptions options, int jobs, Finish finish,
              PathReader reader = {});
    // Never waits for a worker: one blocked in a read (a hung network file) is left
    // to finish on its own, and its result is dropped.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Appends paths after those given so far; the workers start on them at once.
    void Add(std::vector<std::string>& paths);
    // No more paths will come.
    void Close();

    // The paths given so far.
    std::size_t Count() const;
    // True once no path k will ever come: closed with fewer paths.
    bool Beyond(std::size_t k) const;

    // Path k's values into `into` (what it held before is dropped, its room kept),
    // its path with them: false when they are not ready within the wait, or when
    // Beyond(k); ask again. Each path is taken in order, each value once. Paths
    // that are not ROMs or archives give no items and are never read. Taken in
    // parts (TakeInParts), a path's values come as they are read, `last` set on
    // the part that ends them.
    bool Take(std::size_t k, std::chrono::milliseconds wait, TakenPart<Made>& into);
    // The values of path k whole, or nothing as Take; for takers that hold them and
    // do not take in parts.
    std::optional<std::vector<Made>> Take(std::size_t k, std::chrono::milliseconds wait);

    // From now on the workers read no further ahead in one path than a part, and
    // Take gives parts: an archive of any number of members is never held whole.
    // Called before the first path is added.
    void TakeInParts();

    // Path k is not wanted (already listed): its result, ready or not, is dropped.
    void Skip(std::size_t k);

    // The archive member a worker is reading for path k, empty when none.
    std::string MemberBeingRead(std::size_t k) const;
    // With one worker, a path whose only value is its one item (a ROM file) has it
    // made by the taker as it takes it, not by the worker: the worker reads the next
    // path meanwhile, and reading and making overlap on two threads. Called before
    // the first path is added.
    void MakeOnTakerWithOneWorker();

    // MemberBeingRead will not be asked: the workers spare a lock a member. Called
    // before the first path is added.
    void TellNoMembersBeingRead();

  private:
    ReadAhead(ReadOptions options, int jobs, Finish finish, PathReader reader, int workers);

    std::shared_ptr<read_pool::Shared<Made>> shared_;
    int jobs_;
};

// The number of workers for paths given at once: no more than there are paths,
// unless a path is an archive, whose members the idle workers inflate, so that one
// zip dropped alone reads as fast as many.
int WorkersFor(const std::vector<std::string>& paths, int jobs);

}  // namespace zider

#include "files/read_ahead_pool.h"
