// Tracing facade: leveled events and spans with targets and named fields,
// dispatched to one process-wide subscriber. With no subscriber installed an
// event or span costs one relaxed atomic load.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zur_erovur {

// Ordered from most to least severe; a filter at level L passes every level <= L.
enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level);  // "ERROR" ... "TRACE"

// A field value. Strings are recorded as they are; `Debug` marks a value that
// was rendered with its debug text (quoted strings, record shapes).
struct Debug {
  std::string text;
};
using FieldValue = std::variant<std::string, std::int64_t, std::uint64_t, double, bool, Debug>;

struct Field {
  std::string_view name;  // always a literal with static storage
  FieldValue value;
};
using Fields = std::vector<Field>;

std::string render_field_value(const FieldValue& value);

struct Metadata {
  Level level;
  std::string_view target;  // static storage
  std::string_view name;    // span name, or empty for events
};

// Subscriber-owned state of one span. Released (span closed) when the last
// `Span` referring to it is gone.
class SpanState {
 public:
  virtual ~SpanState() = default;
  Metadata metadata{};
  Fields fields;
  std::shared_ptr<SpanState> parent;  // the contextual parent, may be null
};

class Subscriber {
 public:
  virtual ~Subscriber() = default;
  // Most verbose level this subscriber may ever want; 0 disables everything.
  virtual std::uint8_t max_level() const = 0;
  virtual bool enabled(const Metadata& metadata) const = 0;
  // `current` is the calling thread's current span (may be null).
  virtual void event(const Metadata& metadata, std::string_view message, const Fields& fields,
                     const std::shared_ptr<SpanState>& current) = 0;
  // Returns null when the subscriber does not record this span.
  virtual std::shared_ptr<SpanState> new_span(const Metadata& metadata, Fields fields,
                                              std::shared_ptr<SpanState> parent) = 0;
  virtual void enter(SpanState&) {}
  virtual void exit(SpanState&) {}
};

namespace detail {
extern std::atomic<std::uint8_t> g_max_level;
extern std::atomic<Subscriber*> g_subscriber;
void dispatch_event(Level level, std::string_view target, std::string_view message, Fields fields);
}  // namespace detail

// Installs the process-wide subscriber. The previous one, if any, stays alive
// (threads may still hold it) but stops receiving anything new.
void set_global_subscriber(std::shared_ptr<Subscriber> subscriber);
// Installs the subscriber only when none is installed; false otherwise.
bool try_set_global_subscriber(std::shared_ptr<Subscriber> subscriber);
// Removes the subscriber (tests only).
void clear_global_subscriber();
Subscriber* global_subscriber();

inline bool level_enabled(Level level) {
  return static_cast<std::uint8_t>(level) <= detail::g_max_level.load(std::memory_order_relaxed);
}
bool enabled(Level level, std::string_view target, std::string_view name = {});

class Span;

// Restores the previous current span on destruction.
class [[nodiscard]] Entered {
 public:
  Entered(Entered&& other) noexcept;
  Entered& operator=(Entered&&) = delete;
  Entered(const Entered&) = delete;
  ~Entered();

 private:
  friend class Span;
  explicit Entered(std::shared_ptr<SpanState> state);
  std::shared_ptr<SpanState> state_;
  std::shared_ptr<SpanState> previous_;
  bool active_ = false;
};

// A handle to a span; empty (disabled) when no subscriber recorded it.
class Span {
 public:
  Span() = default;
  explicit Span(std::shared_ptr<SpanState> state) : state_(std::move(state)) {}

  // Creates a span whose parent is the current span of the calling thread.
  static Span create(Level level, std::string_view target, std::string_view name, Fields fields = {});
  static Span current();

  bool is_disabled() const { return state_ == nullptr; }
  const std::shared_ptr<SpanState>& state() const { return state_; }
  // Makes this span the current one of the calling thread until the guard ends.
  Entered enter() const;

 private:
  std::shared_ptr<SpanState> state_;
};

}  // namespace zur_erovur

// Emits an event; the field list is only built when the level can pass.
//   ZE_EVENT(Level::Error, "target", "message", {{"field", std::string(v)}})
#define ZE_EVENT(LEVEL, TARGET, MESSAGE, ...)                                          \
  do {                                                                                 \
    if (::zur_erovur::level_enabled(LEVEL)) {                                          \
      ::zur_erovur::detail::dispatch_event(LEVEL, TARGET, MESSAGE, ::zur_erovur::Fields __VA_ARGS__); \
    }                                                                                  \
  } while (0)
