// Runs a read that may meet a FIFO so that it cannot stall the suite: a reader that
// waits for a writer is released and its case fails, within seconds.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace zider::test {

inline constexpr std::chrono::seconds kFifoWatchdog{10};

// Runs read on a thread of its own. If it has not returned within kFifoWatchdog,
// fifo is opened for writing without blocking, which lets a reader stuck in open()
// or read() return, and the answer is a failure naming fifo. read's effects are
// whole only after a success.
[[nodiscard]] inline ::testing::AssertionResult AnswersInTime(const std::string& fifo,
                                                              const std::function<void()>& read) {
    auto pending = std::async(std::launch::async, read);
    if (pending.wait_for(kFifoWatchdog) == std::future_status::ready) {
        pending.get();
        return ::testing::AssertionSuccess();
    }
    const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) {
        ::close(w);
    }
    pending.wait();
    return ::testing::AssertionFailure()
           << fifo << " blocked: no answer within " << kFifoWatchdog.count() << " s";
}

}  // namespace zider::test
