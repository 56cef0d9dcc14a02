// The asynchronous runtime of one client: an Asio io_context driven by one
// worker thread per logical processor. The channel's connection tasks run on
// it; an operation runs on the thread that waits for it (`run_on_runtime`).
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "zar_ovadevi_zizezi/report.hpp"

namespace zar_ovadevi_zizezi {

namespace asio = boost::asio;

// A broken calling rule of the runtime (blocking on a runtime from one of
// its own threads, or from inside another blocking call). Thrown, never
// returned: the C boundary's fault guard catches it.
class RuntimeFault : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class Runtime {
 public:
  // Starts `threads` workers (0: one per logical processor). Fails with
  // "Failed to create a new runtime" when a thread cannot be started.
  static Outcome<std::shared_ptr<Runtime>> create(unsigned threads = 0);

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  asio::io_context& context() { return context_; }
  asio::io_context::executor_type executor() { return context_.get_executor(); }

  // Stops the io_context and joins every worker. Tasks still queued are
  // dropped when the last owner releases the runtime. Idempotent. Refused as
  // a fault on a worker thread of this runtime.
  void shutdown();
  bool is_shut_down() const { return shut_down_.load(std::memory_order_acquire); }

  // True on a worker thread of any runtime.
  static bool on_worker_thread();
  // The runtime whose blocking call the calling thread is inside, if any.
  static Runtime* current();

  // Marks the calling thread as blocking on `runtime` for the guard's life;
  // throws RuntimeFault on a worker thread or inside another blocking call.
  class BlockingScope {
   public:
    explicit BlockingScope(Runtime& runtime);
    ~BlockingScope();
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;

   private:
    Runtime* previous_;
  };

 private:
  Runtime();
  asio::io_context context_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> workers_;
  std::atomic<bool> shut_down_{false};
};

// Runs `task` to completion while the calling thread waits, and returns its
// result. The task itself runs on the calling thread (so thread-local state
// such as the current tracing span stays with it); the runtime's workers
// drive the network input and output meanwhile. Throws RuntimeFault when
// called on a runtime worker thread or from inside another blocking call.
template <class T>
T run_on_runtime(Runtime& runtime, asio::awaitable<T> task) {
  Runtime::BlockingScope scope(runtime);
  asio::io_context local(1);
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    asio::co_spawn(local, std::move(task), [&](std::exception_ptr e) { failure = e; });
    local.run();
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<T> result;
    auto body = [](asio::awaitable<T> t, std::optional<T>& out) -> asio::awaitable<void> {
      out.emplace(co_await std::move(t));
    };
    asio::co_spawn(local, body(std::move(task), result), [&](std::exception_ptr e) { failure = e; });
    local.run();
    if (failure) std::rethrow_exception(failure);
    if (!result) throw RuntimeFault("the blocking call ended without a result");
    return std::move(*result);
  }
}

}  // namespace zar_ovadevi_zizezi
