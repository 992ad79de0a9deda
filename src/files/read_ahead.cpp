#include "files/read_ahead.h"

#include "core/paths.h"
#include "files/archive.h"
#include "files/read_guarded.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>

namespace zider {

namespace {

constexpr int kMaxJobs = 16;
// Paths read ahead of the taker per worker: enough that a worker seldom waits for
// the taker, few enough that memory stays bounded for a drop of any size.
constexpr std::size_t kAheadPerJob = 16;
// Items of one path read ahead of the taker, when it takes them in parts.
constexpr std::size_t kPartItems = 1024;
// Items of one path that make a part worth waking the taker for before the path is
// done: a loose file's one item then wakes it once, when its read is over, and an
// archive's members come in runs, not one wake-up each.
constexpr std::size_t kPartReady = 64;

std::atomic<int> running{0};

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

struct ReadAhead::Shared final : MemberHelpers {
    ReadOptions options;
    PathReader reader;  // empty: ReadPath, with the idle workers as helpers
    ItemFinish finish;  // set before the first path comes
    std::size_t window = 0;

    std::mutex mutex;
    // Two, so that a finished read wakes only the taker and a taken result only an
    // idle worker, never the whole pool.
    std::condition_variable workFree;     // workers wait here for a path to claim
    std::condition_variable resultReady;  // the taker waits here
    std::condition_variable itemsTaken;   // a worker ahead by a whole part waits here
    bool inParts = false;
    struct Slot {
        std::string path;
        std::vector<ReadItem> items;  // read and not yet taken
        bool done = false;            // every item is in
        // The read ran out of memory where even its error could not be made: the
        // taker makes it, after the items read before.
        bool outOfMemory = false;

        // The items, with the error the worker could not make once done; never
        // throws, as the taker may be as short of memory as the worker was.
        std::vector<ReadItem> Take() {
            if (done && outOfMemory) {
                try {
                    items.push_back(FailedItem(path, Error{Failure::OutOfMemory, {}, {}}));
                } catch (const std::bad_alloc&) {
                    // Not even this: the rows read before it are all there is.
                }
                outOfMemory = false;
            }
            std::vector<ReadItem> taken = std::move(items);
            items.clear();
            NameErrors(taken);
            return taken;
        }
    };
    // The paths from `taken` on; those the taker is done with are let go, so memory
    // follows the window, not the number of paths.
    std::deque<Slot> slots;
    std::size_t count = 0;       // paths given
    bool closed = false;         // no more will come
    std::size_t nextToRead = 0;  // the next path a worker claims
    std::size_t taken = 0;       // paths the taker is done with
    int idleWorkers = 0;
    bool takerWaiting = false;
    std::size_t takerWants = 0;  // the path the taker waits for, while takerWaiting
    bool stopping = false;
    std::unordered_map<std::size_t, std::string> members;  // being read, by path
    // The taker's alone, outside the lock: paths k, k + 1, ... that were done when it
    // took the one before them, moved out under that same lock, so that a taker
    // behind the pool takes a run of them at one lock, not one each.
    struct Done {
        std::size_t k = 0;
        std::string path;
        std::vector<ReadItem> items;
    };
    std::deque<Done> run;
    // Members of an archive being read, posted by the worker walking it; idle workers
    // take them before any path, as the taker waits for that archive first.
    std::deque<std::function<void()>> helpJobs;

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

    // Hands one item of path k over; in parts, waits while a whole part of them is
    // not taken yet. False once path k is no longer wanted.
    bool Give(std::size_t k, ReadItem item) {
        std::unique_lock lock(mutex);
        if (stopping || k < taken) {
            return false;
        }
        Slot& slot = At(k);
        slot.items.push_back(std::move(item));
        if (!inParts) {
            return true;
        }
        // A worker about to wait for the taker wakes it in any case: the path the
        // taker waits for may be done and waiting for a run of others (TakerToWake).
        const bool full = slot.items.size() >= kPartItems;
        if (takerWaiting && (full || (k == takerWants && slot.items.size() >= kPartReady))) {
            resultReady.notify_one();
        }
        itemsTaken.wait(lock,
                        [&] { return stopping || k < taken || At(k).items.size() < kPartItems; });
        return !stopping && k >= taken;
    }

    // Reads path k, handing its items over as they come but the last, which comes
    // back to be handed over with the path's end under one lock: a loose file's read
    // takes the lock once.
    std::optional<ReadItem> ReadInto(std::size_t k, const std::string& path) {
        const MemberBegun begun = [this, k](const std::string& member) {
            std::lock_guard lock(mutex);
            members[k] = member;
        };
        std::optional<ReadItem> held;
        const ItemSink give = [this, k, &held](ReadItem item) {
            if (finish) {
                finish(item);
            }
            const bool wanted = !held || Give(k, std::move(*held));
            held = std::move(item);
            return wanted;
        };
        if (reader) {
            for (ReadItem& item : ReadGuarded(reader, path, options, begun)) {
                if (!give(std::move(item))) {
                    break;
                }
            }
            return held;
        }
        if (auto error = Guarded([&] { ReadPathInto(path, options, begun, this, give); })) {
            give(FailedItem(path, std::move(*error)));
        }
        return held;
    }

    // Reads path k as ReadInto does, its last item into tail. False when memory ran
    // out where not even the path's error could be made: its slot then says so.
    bool ReadAll(std::size_t k, const std::string& path, std::vector<ReadItem>& tail) {
        try {
            std::optional<ReadItem> last = ReadInto(k, path);
            if (last) {
                tail.push_back(std::move(*last));
            }
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    Slot& At(std::size_t k) { return slots[k - taken]; }

    // Called with the lock held once path k is taken: the done paths right after it
    // go to the run.
    void TakeRunAfter(std::size_t k) {
        std::size_t next = k + 1;
        while (next < count && next - taken < slots.size() && At(next).done) {
            Slot& slot = At(next);
            std::vector<ReadItem> items = slot.Take();
            run.push_back({next, std::move(slot.path), std::move(items)});
            ++next;
        }
        TakenUpTo(next);
    }

    // Path k from the run, if it is there; the paths before it in the run are let go.
    std::optional<Done> FromRun(std::size_t k) {
        while (!run.empty() && run.front().k < k) {
            run.pop_front();
        }
        if (run.empty() || run.front().k != k) {
            return std::nullopt;
        }
        Done done = std::move(run.front());
        run.pop_front();
        return done;
    }

    bool Claimable() const { return nextToRead < count && nextToRead < taken + window; }

    // Called with the lock held when a path is done. The taker is woken once the
    // path it waits for is done with a few after it, which it then takes at one
    // lock, not a wake-up each; or once this worker finds nothing more to claim, so
    // that a done path never waits for a read that is not coming.
    bool TakerToWake() {
        constexpr std::size_t kWakeRun = 8;
        if (!takerWaiting || takerWants < taken || takerWants >= count || !At(takerWants).done) {
            return false;
        }
        if (!Claimable()) {
            return true;
        }
        for (std::size_t j = takerWants + 1; j < takerWants + kWakeRun; ++j) {
            if (j >= count || !At(j).done) {
                return false;
            }
        }
        return true;
    }

    // Called with the lock held once the taker is done with every path below k.
    void TakenUpTo(std::size_t k) {
        while (taken < k && !slots.empty()) {
            slots.pop_front();
            ++taken;
        }
        taken = std::max(taken, k);
    }

    // A path's end and the claim of the next are made under one lock.
    void Work() {
        // Kept from path to path, so that the lock is seldom held over an allocation:
        // the path is copied into room it already has, and a loose file's one item
        // goes into its slot as a vector made before the lock is taken.
        std::string path;
        std::vector<ReadItem> tail;
        std::unique_lock lock(mutex);
        for (;;) {
            ++idleWorkers;
            workFree.wait(lock, [&] { return stopping || !helpJobs.empty() || Claimable(); });
            --idleWorkers;
            if (stopping) {
                return;
            }
            if (!helpJobs.empty()) {
                std::function<void()> job = std::move(helpJobs.front());
                helpJobs.pop_front();
                lock.unlock();
                job();
                lock.lock();
                continue;
            }
            const std::size_t k = nextToRead++;
            bool outOfMemory = false;
            try {
                path.assign(At(k).path);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
            // Idle workers are woken one by one, each by the one woken before it, while
            // there is work for them: the thread that made the work wakes one only.
            const bool wakeAnother = idleWorkers > 0 && Claimable();
            lock.unlock();
            if (wakeAnother) {
                workFree.notify_one();
            }
            tail.clear();
            outOfMemory = outOfMemory || !ReadAll(k, path, tail);
            lock.lock();
            if (stopping) {
                return;
            }
            if (!members.empty()) {
                members.erase(k);
            }
            if (k >= taken) {  // not skipped meanwhile
                Slot& slot = At(k);
                if (slot.items.empty()) {
                    slot.items.swap(tail);
                } else if (!tail.empty()) {
                    try {
                        slot.items.push_back(std::move(tail.front()));
                    } catch (const std::bad_alloc&) {
                        outOfMemory = true;
                    }
                }
                slot.outOfMemory = outOfMemory;
                slot.done = true;
                if (TakerToWake()) {
                    lock.unlock();
                    resultReady.notify_one();
                    lock.lock();
                }
            }
        }
    }

    // Called with the lock held after taken or count moved on. Idle workers are
    // woken only once a quarter of the window is free, so that a taker keeping pace
    // with the pool does not wake a worker for every path; one of them, which wakes
    // the next (Work), as that quarter is work for each.
    void Advanced(std::unique_lock<std::mutex>& lock) {
        const std::size_t free = taken + window - std::min(nextToRead, taken + window);
        const std::size_t waiting = count - std::min(nextToRead, count);
        const bool wake = idleWorkers > 0 && Claimable() &&
                          (std::min(free, waiting) >= std::max<std::size_t>(1, window / 4) ||
                           nextToRead + free >= count);
        lock.unlock();
        if (wake) {
            workFree.notify_one();
        }
    }
};

ReadAhead::ReadAhead(ReadOptions options, int jobs, PathReader reader)
    : ReadAhead(options, jobs, std::move(reader), std::max(jobs, 0)) {}

namespace {

// No more workers than paths, unless a path is an archive: the idle workers inflate
// its members, so that one zip dropped alone reads as fast as many.
int WorkersFor(const std::vector<std::string>& paths, int jobs) {
    const bool archive = std::any_of(paths.begin(), paths.end(), [](const std::string& p) {
        return KindOfPath(p) == PathKind::Archive;
    });
    const auto most = static_cast<std::size_t>(std::max(jobs, 0));
    return static_cast<int>(archive ? most : std::min(most, paths.size()));
}

}  // namespace

ReadAhead::ReadAhead(std::vector<std::string> paths, ReadOptions options, int jobs,
                     PathReader reader, ItemFinish finish)
    : ReadAhead(options, jobs, std::move(reader), WorkersFor(paths, jobs)) {
    if (finish) {
        FinishOnWorkers(std::move(finish));
    }
    Add(paths);
    Close();
}

ReadAhead::ReadAhead(ReadOptions options, int jobs, PathReader reader, int workers)
    : shared_(std::make_shared<Shared>()), jobs_(std::max(jobs, 0)) {
    shared_->options = options;
    shared_->reader = std::move(reader);
    shared_->window = std::max<std::size_t>(1, static_cast<std::size_t>(jobs_) * kAheadPerJob);
    if (workers > 0) {
        // Each worker holds the shared state, so one that outlives this object still
        // has everything it touches. The first starts the others: a thread takes
        // tens of microseconds to start, and the taker would wait for all of them
        // before taking its first path.
        running.fetch_add(workers);
        try {
            std::thread([shared = shared_, workers] {
                for (int i = 1; i < workers; ++i) {
                    try {
                        std::thread([shared] {
                            shared->Work();
                            running.fetch_sub(1);
                        }).detach();
                    } catch (const std::exception&) {
                        // No more threads, or no memory to start one: the ones started
                        // do the reading.
                        running.fetch_sub(workers - i);
                        break;
                    }
                }
                shared->Work();
                running.fetch_sub(1);
            }).detach();
        } catch (const std::exception&) {
            // Not one thread to be had: the taking thread reads each path itself.
            running.fetch_sub(workers);
            jobs_ = 0;
        }
    }
}

void ReadAhead::Add(std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    Shared& s = *shared_;
    bool wakeWorker = false;
    bool wakeTaker = false;
    {
        std::lock_guard lock(s.mutex);
        for (std::string& p : paths) {
            s.slots.push_back({std::move(p), {}, false});
        }
        s.count += paths.size();
        wakeWorker = s.idleWorkers > 0 && s.Claimable();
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

void ReadAhead::Close() {
    Shared& s = *shared_;
    {
        std::lock_guard lock(s.mutex);
        s.closed = true;
    }
    s.resultReady.notify_one();
}

std::size_t ReadAhead::Count() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->count;
}

bool ReadAhead::Beyond(std::size_t k) const {
    std::lock_guard lock(shared_->mutex);
    return shared_->closed && k >= shared_->count;
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->workFree.notify_all();
    shared_->itemsTaken.notify_all();
}

void ReadAhead::FinishOnWorkers(ItemFinish finish) {
    std::lock_guard lock(shared_->mutex);
    shared_->finish = std::move(finish);
}

void ReadAhead::TakeInParts() {
    std::lock_guard lock(shared_->mutex);
    shared_->inParts = true;
}

std::optional<std::vector<ReadItem>> ReadAhead::Take(std::size_t k, std::chrono::milliseconds wait,
                                                     std::string* path) {
    return TakeSome(k, wait, path, nullptr);
}

std::optional<std::vector<ReadItem>> ReadAhead::TakePart(std::size_t k,
                                                         std::chrono::milliseconds wait,
                                                         std::string* path, bool& last) {
    return TakeSome(k, wait, path, &last);
}

std::optional<std::vector<ReadItem>> ReadAhead::TakeSome(std::size_t k,
                                                         std::chrono::milliseconds wait,
                                                         std::string* path, bool* last) {
    Shared& s = *shared_;
    if (jobs_ > 0 && !s.run.empty()) {
        if (std::optional<Shared::Done> done = s.FromRun(k)) {
            if (path != nullptr) {
                *path = std::move(done->path);
            }
            if (last != nullptr) {
                *last = true;
            }
            return std::move(done->items);
        }
    }
    if (jobs_ == 0) {
        return ReadHere(k, wait, path, last);
    }
    std::unique_lock lock(s.mutex);
    s.takerWaiting = true;
    s.takerWants = k;
    const bool ready = s.resultReady.wait_for(lock, wait, [&] {
        if (k >= s.count) {
            return s.closed;
        }
        const Shared::Slot& slot = s.At(k);
        return slot.done || (last != nullptr && slot.items.size() >= kPartReady);
    });
    s.takerWaiting = false;
    if (!ready || k >= s.count) {
        return std::nullopt;
    }
    Shared::Slot& slot = s.At(k);
    std::vector<ReadItem> items = slot.Take();
    const bool done = slot.done;
    if (last != nullptr) {
        *last = done;
    }
    if (path != nullptr) {
        *path = slot.path;
    }
    if (!done) {
        lock.unlock();
        s.itemsTaken.notify_all();
        return items;
    }
    s.TakeRunAfter(k);
    s.Advanced(lock);
    return items;
}

// Without workers the taking thread reads path k itself, once it is given.
std::optional<std::vector<ReadItem>> ReadAhead::ReadHere(std::size_t k,
                                                         std::chrono::milliseconds wait,
                                                         std::string* path, bool* last) {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    s.takerWaiting = true;
    s.takerWants = k;
    const bool given = s.resultReady.wait_for(lock, wait, [&] { return k < s.count || s.closed; });
    s.takerWaiting = false;
    if (!given || k >= s.count) {
        return std::nullopt;
    }
    std::string own = std::move(s.At(k).path);
    s.TakenUpTo(k + 1);
    lock.unlock();
    const PathReader alone = [](const std::string& p, const ReadOptions& o, const MemberBegun& m) {
        return ReadPath(p, o, m);
    };
    std::vector<ReadItem> items = ReadGuarded(s.reader ? s.reader : alone, own, s.options, {});
    NameErrors(items);
    if (s.finish) {
        for (ReadItem& item : items) {
            s.finish(item);
        }
    }
    if (path != nullptr) {
        *path = std::move(own);
    }
    if (last != nullptr) {
        *last = true;
    }
    return items;
}

void ReadAhead::Skip(std::size_t k) {
    Shared& s = *shared_;
    if (!s.run.empty()) {
        s.FromRun(k);
    }
    std::unique_lock lock(s.mutex);
    s.TakenUpTo(k + 1);
    // A worker that had not claimed it yet never will.
    s.nextToRead = std::max(s.nextToRead, s.taken);
    s.Advanced(lock);
    s.itemsTaken.notify_all();
}

std::string ReadAhead::MemberBeingRead(std::size_t k) const {
    std::lock_guard lock(shared_->mutex);
    const auto it = shared_->members.find(k);
    return it == shared_->members.end() ? std::string() : it->second;
}

}  // namespace zider
