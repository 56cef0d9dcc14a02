// A subscriber for tests that records every event and span it is given.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zur_erovur/tracing.hpp"

namespace zud::testing {

// One event as the subscriber saw it, with names, message and rendered field values copied into
// owned strings.
struct CapturedEvent {
  zur_erovur::Level level;
  std::string target;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string span;  // name of the current span, if any

  // Returns the first field named `name`, or an empty string when none matches, so an absent field
  // and an empty value look the same.
  std::string field(std::string_view name) const {
    for (const auto& [k, v] : fields)
      if (k == name) return v;
    return {};
  }
};

class CaptureSubscriber : public zur_erovur::Subscriber {
 public:
  std::uint8_t max_level() const override { return 5; }
  // Every metadata is accepted; the class does no filtering of its own.
  bool enabled(const zur_erovur::Metadata&) const override { return true; }
  void event(const zur_erovur::Metadata& md, std::string_view message, const zur_erovur::Fields& fields,
             const std::shared_ptr<zur_erovur::SpanState>& current) override {
    // The record is built before the lock is taken, so only the push_back runs under mutex_.
    CapturedEvent e{md.level, std::string(md.target), std::string(message), {}, {}};
    for (const auto& f : fields) e.fields.emplace_back(std::string(f.name), zur_erovur::render_field_value(f.value));
    // Only the innermost span's name is kept, not its parents.
    if (current) e.span = std::string(current->metadata.name);
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }
  std::shared_ptr<zur_erovur::SpanState> new_span(const zur_erovur::Metadata& md, zur_erovur::Fields fields,
                                                  std::shared_ptr<zur_erovur::SpanState> parent) override {
    // Span names are recorded here at creation only.
    auto s = std::make_shared<zur_erovur::SpanState>();
    s->metadata = md;
    s->fields = std::move(fields);
    s->parent = std::move(parent);
    std::lock_guard lock(mutex_);
    span_names_.emplace_back(md.name);
    return s;
  }
  // Returns a copy taken under the lock, so a test can inspect it while other threads keep
  // emitting.
  std::vector<CapturedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> span_names() const {
    std::lock_guard lock(mutex_);
    return span_names_;
  }
  // Both lists are cleared under one lock, so no reader sees one cleared and the other not.
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    span_names_.clear();
  }

 private:
  // Mutable so that the const accessors can lock it.
  mutable std::mutex mutex_;
  std::vector<CapturedEvent> events_;
  std::vector<std::string> span_names_;
};

// Installs a fresh capturing subscriber for the life of the object.
class ScopedCapture {
 public:
  // The destructor clears the global subscriber rather than restoring an earlier one, so when two
  // captures are nested none is installed after the inner one ends.
  ScopedCapture() : sub_(std::make_shared<CaptureSubscriber>()) { zur_erovur::set_global_subscriber(sub_); }
  ~ScopedCapture() { zur_erovur::clear_global_subscriber(); }
  CaptureSubscriber& operator*() const { return *sub_; }
  CaptureSubscriber* operator->() const { return sub_.get(); }

 private:
  std::shared_ptr<CaptureSubscriber> sub_;
};

}  // namespace zud::testing
