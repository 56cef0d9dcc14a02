// A bounded wait for calls that must end by themselves: the call runs on its
// own thread; if it has not ended after `limit`, the test binary stops with a
// failure instead of hanging (no timed assertion: the limit only catches a hang).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

namespace zud::testing {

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

}  // namespace zud::testing
