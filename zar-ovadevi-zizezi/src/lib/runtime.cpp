#include "zar_ovadevi_zizezi/runtime.hpp"

#include <pthread.h>

#include <system_error>

namespace zar_ovadevi_zizezi {

namespace {
thread_local bool t_worker = false;
thread_local Runtime* t_current = nullptr;
}  // namespace

Runtime::Runtime() : context_(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))) {}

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
