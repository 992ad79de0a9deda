// The parts of the read-ahead that know no Made: the count of workers, their start
// and how many a set of paths gets. Its shared state is read_ahead_shared.h's; the
// head of read_ahead.h tells who may touch what.
#include "files/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace zider {

namespace {

constexpr int kMaxJobs = 16;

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

int WorkersFor(const std::vector<std::string>& paths, int jobs) {
    const bool archive = std::any_of(paths.begin(), paths.end(), [](const std::string& p) {
        return KindOfPath(p) == PathKind::Archive;
    });
    const auto most = static_cast<std::size_t>(std::max(jobs, 0));
    return static_cast<int>(archive ? most : std::min(most, paths.size()));
}

namespace read_pool {

// The first thread starts the others: a thread takes tens of microseconds to start,
// and the taker would wait for all of them before taking its first path. Each
// holds its own copy of work, and with it the state work keeps alive.
int StartWorkers(int workers, std::function<void()> work) {
    running.fetch_add(workers);
    try {
        std::thread([work, workers] {
            for (int i = 1; i < workers; ++i) {
                try {
                    std::thread([work] {
                        work();
                        running.fetch_sub(1);
                    }).detach();
                } catch (const std::exception&) {
                    // No more threads, or no memory to start one: the ones started do
                    // the reading.
                    running.fetch_sub(workers - i);
                    break;
                }
            }
            work();
            running.fetch_sub(1);
        }).detach();
    } catch (const std::exception&) {
        running.fetch_sub(workers);
        return 0;
    }
    return workers;
}

}  // namespace read_pool

}  // namespace zider
