// How long a test lets the reading pool go without handing over a path before it
// counts the pool as stuck: far longer than any read in the tests takes, even
// under the sanitizers, and far shorter than CTest's timeout, so that a stuck
// read-ahead fails its own case within seconds, saying where it stopped.
#pragma once

#include <chrono>

namespace zider::test {

inline constexpr std::chrono::seconds kStuckAfter{5};

}  // namespace zider::test
