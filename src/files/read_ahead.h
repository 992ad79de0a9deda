// Reads the paths of a drop or of the lister on worker threads, a bounded stretch
// ahead of the one thread that takes the results, in the paths' order. What the
// taker sees is the same as reading each path itself at the moment it asks.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

// Reads one path whole; ReadPath unless a test stands in a reader of its own (one
// that never answers, say).
using PathReader = std::function<std::vector<ReadItem>(
    const std::string& path, const ReadOptions& options, const MemberBegun& memberBegun)>;

class ReadAhead {
  public:
    // jobs 0 reads every path on the taking thread itself, when it is taken. The
    // paths come later through Add, from any thread, and Close ends them.
    ReadAhead(ReadOptions options, int jobs, PathReader reader = {});
    // Each item is given to finish on the thread that read it, before the taker
    // sees it.
    using ItemFinish = std::function<void(ReadItem& item)>;

    // All the paths at once: FinishOnWorkers(finish) when given, Add(paths), then Close.
    ReadAhead(std::vector<std::string> paths, ReadOptions options, int jobs, PathReader reader = {},
              ItemFinish finish = {});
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

    // The items of path k (taken in order, each once), or nothing when they are not
    // ready within the wait, or when Beyond(k); ask again. Paths that are not ROMs
    // or archives give no items and are never read. path, when given, is set to
    // path k along with its items.
    std::optional<std::vector<ReadItem>> Take(std::size_t k, std::chrono::milliseconds wait,
                                              std::string* path = nullptr);

    // Path k's items as they come, each part once, in order: last is set once they
    // are all in. For a taker that takes every path this way (TakeInParts), so that
    // an archive of any number of members is never held whole.
    std::optional<std::vector<ReadItem>> TakePart(std::size_t k, std::chrono::milliseconds wait,
                                                  std::string* path, bool& last);
    // From now on the workers read no further ahead in one path than a part: the
    // taker takes every path with TakePart.
    void TakeInParts();

    // Sets the finishing step; called before the first path is added.
    void FinishOnWorkers(ItemFinish finish);

    // Path k is not wanted (already listed): its result, ready or not, is dropped.
    void Skip(std::size_t k);

    // The archive member a worker is reading for path k, empty when none.
    std::string MemberBeingRead(std::size_t k) const;

  private:
    ReadAhead(ReadOptions options, int jobs, PathReader reader, int workers);
    std::optional<std::vector<ReadItem>> TakeSome(std::size_t k, std::chrono::milliseconds wait,
                                                  std::string* path, bool* last);
    std::optional<std::vector<ReadItem>> ReadHere(std::size_t k, std::chrono::milliseconds wait,
                                                  std::string* path, bool* last);

    struct Shared;
    std::shared_ptr<Shared> shared_;
    int jobs_;
};

}  // namespace zider
