#include "zar_ovadevi_zizezi/runtime.hpp"

#include <pthread.h>

#include <system_error>

namespace zar_ovadevi_zizezi {

namespace {
thread_local bool t_worker = false;
thread_local Runtime* t_current = nullptr;
}  // namespace

// Concurrency hint 1: a handler that a worker's own handler posts (the next
// step of a connection's strand, a completed read) stays queued for that
// worker instead of waking an idle one for it, so a connection's steps do not
// hop between threads. Every worker still runs the context, and work posted
// from other threads (the callers) wakes an idle worker as usual.
Runtime::Runtime() : context_(1) {}

Outcome<std::shared_ptr<Runtime>> Runtime::create(unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  std::shared_ptr<Runtime> rt(new Runtime());
  rt->work_.emplace(rt->context_.get_executor());
  try {
    rt->workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
      rt->workers_.emplace_back([ctx = &rt->context_] {
        t_worker = true;
        pthread_setname_np(pthread_self(), "zud-runtime");
        for (;;) {
          try {
            ctx->run();
            return;
          } catch (...) {
            // A handler that throws must not take the worker down; the
            // handler's owner has already seen its own failure.
          }
        }
      });
    }
  } catch (const std::system_error& e) {
    rt->shutdown();
    return Report("Failed to create a new runtime").with_cause(e.what());
  }
  return rt;
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  if (t_worker) {
    for (auto& w : workers_) {
      if (w.get_id() == std::this_thread::get_id()) throw RuntimeFault("a runtime cannot be shut down from its own worker");
    }
  }
  if (shut_down_.exchange(true, std::memory_order_acq_rel)) return;
  work_.reset();
  context_.stop();
  for (auto& w : workers_) {
    if (w.joinable()) w.join();
  }
}

bool Runtime::on_worker_thread() { return t_worker; }
Runtime* Runtime::current() { return t_current; }

Runtime::BlockingScope::BlockingScope(Runtime& runtime) : previous_(t_current) {
  if (t_worker) throw RuntimeFault("cannot block on a runtime from one of its worker threads");
  if (t_current != nullptr) throw RuntimeFault("cannot block on a runtime from inside another blocking call");
  if (runtime.is_shut_down()) throw RuntimeFault("the runtime is shut down");
  t_current = &runtime;
}

Runtime::BlockingScope::~BlockingScope() { t_current = previous_; }

}  // namespace zar_ovadevi_zizezi
