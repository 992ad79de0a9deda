// Threads that read an archive's members beside the one walking it, as the reading
// workers lend themselves: for the tests that read archives at several jobs.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "files/archive.h"

namespace zider::test {

// Keeps posted jobs in one first-in, first-out queue, which the pool's own threads and callers of
// RunOne both drain. A job is moved out under the mutex and run after its release, so jobs run
// side by side and may themselves call Post or RunOne.
class HelperPool final : public MemberHelpers {
  public:
    explicit HelperPool(int threads) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    }
    ~HelperPool() override {
        {
            // Changed under the mutex, or a worker that had just found nothing to do could miss
            // the notify and sleep on, hanging the join.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        posted_.notify_all();
        for (auto& t : threads_) {
            t.join();
        }
    }
    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;

    void Post(std::function<void()> job) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        posted_.notify_one();
    }

    // Never waits: false means only that the queue was empty, as jobs already taken may still be
    // running.
    bool RunOne() override {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                return false;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        return true;
    }

  private:
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                posted_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                // Stopping alone ends no worker: jobs still queued at destruction are run first.
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace zider::test
