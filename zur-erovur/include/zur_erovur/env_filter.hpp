// Log filter built from directive text such as
//   "info", "zud_adevoded_client=debug", "[new]=trace", "t[span{field=re}]=info"
// Static directives (target and level) decide from an event's or span's
// metadata; span directives match spans by name and field values (RE2
// regular expressions, whole-value match: linear time, no recursion) and, while such a span is entered on a
// thread, enable everything up to their level on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zur_erovur/tracing.hpp"

namespace re2 {
class RE2;
}

namespace zur_erovur {

// 0 = off, 1 = error ... 5 = trace (the numeric form of `Level`).
using LevelFilter = std::uint8_t;

struct FieldMatch {
  std::string name;
  std::string pattern;                         // as written; empty when absent
  std::shared_ptr<const re2::RE2> value;       // null: the field only has to be present
};

struct Directive {
  std::optional<std::string> target;  // module path prefix
  std::optional<std::string> span;    // span name
  std::vector<FieldMatch> fields;
  bool in_span = false;               // written with a "[...]" part
  LevelFilter level = 5;

  bool is_dynamic() const { return in_span; }
};

// Parses one directive; on failure returns nullopt and sets `error`.
std::optional<Directive> parse_directive(std::string_view piece, std::string& error);

// Parses a level name or number 0-5.
std::optional<LevelFilter> parse_level_filter(std::string_view text);

class EnvFilter {
 public:
  // Splits `text` at commas, skips empty pieces and calls `on_error(piece,
  // error)` for each piece that does not parse. With no directive left the
  // filter holds the single directive "error".
  static EnvFilter from_directives(std::string_view text,
                                   const std::function<void(std::string_view, std::string_view)>& on_error);
  explicit EnvFilter(std::vector<Directive> directives);

  // Same directives, fresh per-thread scope state.
  EnvFilter copy() const;

  LevelFilter max_level() const { return max_level_; }
  const std::vector<Directive>& directives() const { return statics_and_dynamics_; }

  // Decision for an event, or for a span before its fields are known.
  bool enabled(const Metadata& metadata) const;

  // For a span that `enabled` admitted: whether this filter records it, and
  // the level its entering makes current on a thread (nullopt when no span
  // directive matched).
  struct SpanDecision {
    bool record = false;
    std::optional<LevelFilter> scope;
  };
  SpanDecision on_new_span(const Metadata& metadata, const Fields& fields) const;

  // Scope of matched spans on the calling thread.
  void enter_scope(LevelFilter level) const;
  void exit_scope() const;

 private:
  bool static_enabled(const Metadata& metadata) const;
  bool dynamic_cares(const Directive& d, const Metadata& metadata) const;
  bool scope_enables(LevelFilter level) const;

  std::vector<Directive> statics_and_dynamics_;  // as given (after defaults)
  std::vector<Directive> statics_;               // most specific first
  std::vector<Directive> dynamics_;              // most specific first
  LevelFilter max_level_ = 0;
  LevelFilter statics_max_ = 0;
  LevelFilter dynamics_max_ = 0;
  std::uint64_t id_ = 0;  // identity of this filter's per-thread scope
};

}  // namespace zur_erovur
