// Bounded waits: for calls that must end by themselves, and for states that
// other threads reach on their own. The limits only catch a hang or a fault;
// nothing is asserted about how long a wait took.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

namespace zud::testing {

// Runs `f` on its own thread; if it has not ended after `limit`, the test binary
// stops with a failure instead of hanging.
template <class F>
auto ends_within(std::chrono::seconds limit, const char* what, F&& f) {
  std::packaged_task<decltype(f())()> task(std::forward<F>(f));
  auto result = task.get_future();
  std::thread runner(std::move(task));
  if (result.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: %s did not end within %lld s\n", what, static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::abort();
  }
  runner.join();
  return result.get();
}

// Polls `condition` until it holds (true) or `limit` has passed (false): for a
// close, a thread's exit or a message that arrives asynchronously.
template <class P>
bool eventually(P&& condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace zud::testing
