// A share that never answers, for the tests that hold that a window or a drop goes on
// past it: a stand-in reader waits on Released(); the test opens the share once it
// has seen what it looks for, and a watchdog opens it after a while, standing for
// the user who gives up, so that a window that stopped answering never stops the
// suite.
#pragma once

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace zider::test {

class HungShare {
  public:
    explicit HungShare(std::chrono::seconds giveUp = std::chrono::seconds(10))
        : released_(gate_.get_future().share()), watchdog_([this, giveUp] {
              if (released_.wait_for(giveUp) != std::future_status::ready) {
                  Open();
              }
          }) {}
    HungShare(const HungShare&) = delete;
    HungShare& operator=(const HungShare&) = delete;
    ~HungShare() {
        Open();
        watchdog_.join();
    }

    // What a stand-in reader waits on (copied into it).
    const std::shared_future<void>& Released() const { return released_; }

    // Lets every reader waiting on it go; true when the share was still hung, the
    // watchdog never having had to open it.
    bool Open() {
        const std::lock_guard lock(mutex_);
        if (opened_) {
            return false;
        }
        opened_ = true;
        gate_.set_value();
        return true;
    }

  private:
    std::mutex mutex_;
    bool opened_ = false;
    std::promise<void> gate_;
    std::shared_future<void> released_;
    std::thread watchdog_;  // last: it starts once the rest is made
};

}  // namespace zider::test
