/*
 * Holds the process-wide subscriber and each thread's current span, and turns level checks, events
 * and spans into calls on that subscriber. Installing stores a raw pointer and the subscriber's
 * max level in atomics that callers read without locking, while a shared_ptr list under a mutex
 * keeps each subscriber alive. Span::create parents a new span on the thread's current span.
 * Entered makes a span current for its lifetime, restores the previous one when destroyed, and
 * tells the subscriber on both ends.
 */
#include "zur_erovur/tracing.hpp"

#include <cstdio>
#include <mutex>

namespace zur_erovur {

namespace detail {
// Cached at install time, so later changes in the subscriber's max_level are not seen here.
std::atomic<std::uint8_t> g_max_level{0};
std::atomic<Subscriber*> g_subscriber{nullptr};
}  // namespace detail

namespace {
// The span entered most recently on this thread, or empty.
thread_local std::shared_ptr<SpanState> t_current;

// Keeps every installed subscriber alive for the life of the process, so a
// thread that loaded the raw pointer can never see it freed.
std::mutex g_install_mutex;
std::vector<std::shared_ptr<Subscriber>>& installed() {
  static auto* list = new std::vector<std::shared_ptr<Subscriber>>();
  return *list;
}
}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?";
}

std::string render_field_value(const FieldValue& value) {
  struct Visitor {
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(std::uint64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const {
      char buf[64];
      // %g keeps six significant digits: 3.14159265 renders as 3.14159 and 1e20 as 1e+20.
      std::snprintf(buf, sizeof buf, "%g", v);
      return buf;
    }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(const Debug& d) const { return d.text; }
  };
  return std::visit(Visitor{}, value);
}

// Replaces any current subscriber; the old one stays in installed(). A null subscriber clears the
// slot and sets the max level to 0.
void set_global_subscriber(std::shared_ptr<Subscriber> subscriber) {
  std::lock_guard lock(g_install_mutex);
  Subscriber* raw = subscriber.get();
  if (subscriber) installed().push_back(std::move(subscriber));
  detail::g_subscriber.store(raw, std::memory_order_release);
  detail::g_max_level.store(raw ? raw->max_level() : 0, std::memory_order_release);
}

bool try_set_global_subscriber(std::shared_ptr<Subscriber> subscriber) {
  std::lock_guard lock(g_install_mutex);
  // Fails without changing anything if a subscriber is already set; start-up relies on this to
  // refuse a second install.
  if (detail::g_subscriber.load(std::memory_order_acquire) != nullptr) return false;
  Subscriber* raw = subscriber.get();
  if (subscriber) installed().push_back(std::move(subscriber));
  detail::g_subscriber.store(raw, std::memory_order_release);
  detail::g_max_level.store(raw ? raw->max_level() : 0, std::memory_order_release);
  return true;
}

void clear_global_subscriber() { set_global_subscriber(nullptr); }

Subscriber* global_subscriber() { return detail::g_subscriber.load(std::memory_order_acquire); }

bool enabled(Level level, std::string_view target, std::string_view name) {
  // The cheap level gate runs before the subscriber's own filter.
  if (!level_enabled(level)) return false;
  Subscriber* sub = global_subscriber();
  return sub != nullptr && sub->enabled(Metadata{level, target, name});
}

namespace detail {
void dispatch_event(Level level, std::string_view target, std::string_view message, Fields fields) {
  Subscriber* sub = global_subscriber();
  if (sub == nullptr) return;
  // Events carry no name in their metadata.
  Metadata md{level, target, {}};
  if (!sub->enabled(md)) return;
  // The thread's current span is passed as the event's context.
  sub->event(md, message, fields, t_current);
}
}  // namespace detail

Span Span::create(Level level, std::string_view target, std::string_view name, Fields fields) {
  // Each failed check gives an empty Span, which enter() turns into an inactive Entered.
  if (!level_enabled(level)) return Span();
  Subscriber* sub = global_subscriber();
  if (sub == nullptr) return Span();
  Metadata md{level, target, name};
  if (!sub->enabled(md)) return Span();
  return Span(sub->new_span(md, std::move(fields), t_current));
}

Span Span::current() { return Span(t_current); }

Entered Span::enter() const { return Entered(state_); }

Entered::Entered(std::shared_ptr<SpanState> state) : state_(std::move(state)) {
  if (!state_) return;
  active_ = true;
  // The replaced span is kept and restored by the destructor, so nested enters unwind in order.
  previous_ = std::exchange(t_current, state_);
  if (Subscriber* sub = global_subscriber()) sub->enter(*state_);
}

Entered::Entered(Entered&& other) noexcept
    : state_(std::move(other.state_)), previous_(std::move(other.previous_)), active_(other.active_) {
  // The moved-from guard becomes inactive, so only one destructor exits the span.
  other.active_ = false;
}

Entered::~Entered() {
  if (!active_) return;
  // Uses whichever subscriber is global at exit time.
  if (Subscriber* sub = global_subscriber()) sub->exit(*state_);
  t_current = std::move(previous_);
}

}  // namespace zur_erovur
