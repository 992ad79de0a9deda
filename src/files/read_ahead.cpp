#include "files/read_ahead.h"

#include "core/paths.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

namespace zider {

namespace {

constexpr int kMaxJobs = 16;
// Paths read ahead of the taker per worker: enough that a worker seldom waits for
// the taker, few enough that memory stays bounded for a drop of any size.
constexpr std::size_t kAheadPerJob = 16;

std::atomic<int> running{0};

// What path's read gives, an exception of any kind turned into the path's error: a
// worker that let one out would end the program, and a taking thread would lose
// the rest of the batch.
std::vector<ReadItem> ReadGuarded(const PathReader& reader, const std::string& path,
                                  const ReadOptions& options, const MemberBegun& memberBegun) {
    const auto failed = [&path](Error error) {
        error.path = path;
        return std::vector<ReadItem>{{std::string(FileNameOf(path)), path, std::move(error)}};
    };
    try {
        return reader(path, options, memberBegun);
    } catch (const std::bad_alloc&) {
        return failed(Error{Failure::TooLarge, {}, {}});
    } catch (const Error& error) {
        return failed(error);
    } catch (const std::exception& e) {
        return failed(Error{Failure::Read, {}, e.what()});
    } catch (...) {
        return failed(Error{Failure::Read, {}, "unknown exception"});
    }
}

}  // namespace

int ReadWorkersRunning() {
    return running.load();
}

ReadWorkerScope::ReadWorkerScope() {
    running.fetch_add(1);
}

ReadWorkerScope::~ReadWorkerScope() {
    running.fetch_sub(1);
}

int DefaultReadJobs() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(hardware), 1, kMaxJobs);
}

struct ReadAhead::Shared {
    std::vector<std::string> paths;
    ReadOptions options;
    PathReader reader;
    std::size_t window = 0;

    std::mutex mutex;
    // Two, so that a finished read wakes only the taker and a taken result only an
    // idle worker, never the whole pool.
    std::condition_variable workFree;     // workers wait here for a path to claim
    std::condition_variable resultReady;  // the taker waits here
    std::size_t nextToRead = 0;           // the next path a worker claims
    std::size_t taken = 0;                // paths the taker is done with
    int idleWorkers = 0;
    bool takerWaiting = false;
    bool stopping = false;
    std::vector<std::optional<std::vector<ReadItem>>> results;  // by path
    std::unordered_map<std::size_t, std::string> members;       // being read, by path

    bool Claimable() const { return nextToRead < paths.size() && nextToRead < taken + window; }

    void Work() {
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock lock(mutex);
                ++idleWorkers;
                workFree.wait(lock, [&] { return stopping || Claimable(); });
                --idleWorkers;
                if (stopping) {
                    return;
                }
                k = nextToRead++;
            }
            std::vector<ReadItem> items =
                ReadGuarded(reader, paths[k], options, [this, k](const std::string& member) {
                    std::lock_guard lock(mutex);
                    members[k] = member;
                });
            bool wake = false;
            {
                std::lock_guard lock(mutex);
                if (stopping) {
                    return;
                }
                members.erase(k);
                if (k >= taken) {  // not skipped meanwhile
                    results[k] = std::move(items);
                    wake = takerWaiting;
                }
            }
            if (wake) {
                resultReady.notify_one();
            }
        }
    }

    // Called with the lock held after taken moved on. Idle workers are woken only
    // once a quarter of the window is free, so that a taker keeping pace with the
    // pool does not wake a worker for every path.
    void Advanced(std::unique_lock<std::mutex>& lock) {
        const std::size_t free = taken + window - std::min(nextToRead, taken + window);
        const bool wake =
            idleWorkers > 0 && Claimable() &&
            (free >= std::max<std::size_t>(1, window / 4) || nextToRead + free >= paths.size());
        lock.unlock();
        if (wake) {
            workFree.notify_one();
        }
    }
};

ReadAhead::ReadAhead(std::vector<std::string> paths, ReadOptions options, int jobs,
                     PathReader reader)
    : shared_(std::make_shared<Shared>()), count_(paths.size()), jobs_(std::max(jobs, 0)) {
    shared_->paths = std::move(paths);
    shared_->options = options;
    shared_->reader = reader ? std::move(reader) : PathReader(ReadPath);
    shared_->window = std::max<std::size_t>(1, static_cast<std::size_t>(jobs_) * kAheadPerJob);
    shared_->results.resize(count_);
    for (int i = 0; i < std::min<int>(jobs_, static_cast<int>(count_)); ++i) {
        // Each worker holds the shared state, so one that outlives this object
        // still has everything it touches.
        running.fetch_add(1);
        std::thread([shared = shared_] {
            shared->Work();
            running.fetch_sub(1);
        }).detach();
    }
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->workFree.notify_all();
}

std::optional<std::vector<ReadItem>> ReadAhead::Take(std::size_t k,
                                                     std::chrono::milliseconds wait) {
    Shared& s = *shared_;
    if (jobs_ == 0) {
        s.taken = k + 1;
        return ReadGuarded(s.reader, s.paths[k], s.options, {});
    }
    std::unique_lock lock(s.mutex);
    s.takerWaiting = true;
    const bool ready = s.resultReady.wait_for(lock, wait, [&] { return s.results[k].has_value(); });
    s.takerWaiting = false;
    if (!ready) {
        return std::nullopt;
    }
    std::vector<ReadItem> items = std::move(*s.results[k]);
    s.results[k].reset();
    s.taken = std::max(s.taken, k + 1);
    s.Advanced(lock);
    return items;
}

void ReadAhead::Skip(std::size_t k) {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    s.results[k].reset();
    s.taken = std::max(s.taken, k + 1);
    // A worker that had not claimed it yet never will.
    s.nextToRead = std::max(s.nextToRead, s.taken);
    s.Advanced(lock);
}

std::string ReadAhead::MemberBeingRead(std::size_t k) const {
    std::lock_guard lock(shared_->mutex);
    const auto it = shared_->members.find(k);
    return it == shared_->members.end() ? std::string() : it->second;
}

}  // namespace zider
