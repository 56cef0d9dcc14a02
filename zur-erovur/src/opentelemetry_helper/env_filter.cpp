/*
 * Turns comma-separated directive text into a filter that decides which events and spans pass.
 * Parsed directives are split into static ones and span ones ("[...]"), and each list is
 * deduplicated and sorted most specific first. enabled tries span directives and the calling
 * thread's entered scopes before the static list. on_new_span then checks a span's field values
 * and returns the level that enter_scope pushes onto a thread-local stack, which exit_scope pops
 * again. Scope entries carry the filter's id, so filters, copies included, never enable each
 * other.
 */
#include "zur_erovur/env_filter.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include <re2/re2.h>

namespace zur_erovur {

namespace {

constexpr std::string_view kLevelError =
    "error parsing level filter: expected one of \"off\", \"error\", \"warn\", \"info\", \"debug\", "
    "\"trace\", or a number 0-5";

// A target runs until the first byte outside this set, so "a::b=info" ends it at '=' and "t[span]"
// ends it at '['.
bool is_target_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
         c == '-' || c >= 0x80;
}

bool is_field_name_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c >= 0x80;
}

// Starts at 1 and is bumped by every constructor, copy() included, so each filter's scope entries
// are its own.
std::atomic<std::uint64_t> g_next_filter_id{1};

struct ScopeEntry {
  std::uint64_t filter;
  LevelFilter level;
};
// One stack per thread, shared by all filters; entries are told apart by the filter id.
thread_local std::vector<ScopeEntry> t_scope;

// Ordering of directives: with a target before without, longer targets first,
// then span directives with a name before those without, more fields first.
bool more_specific(const Directive& a, const Directive& b) {
  // Example: "a::b=debug" sorts before "a=info", and both sort before a bare "warn".
  // static_enabled uses the first directive whose target prefixes the event's target, so it gives
  // debug to "a::b::c", info to "a::x" and warn elsewhere.
  if (a.target.has_value() != b.target.has_value()) return a.target.has_value();
  if (a.target && a.target->size() != b.target->size()) return a.target->size() > b.target->size();
  if (a.span.has_value() != b.span.has_value()) return a.span.has_value();
  return a.fields.size() > b.fields.size();
}

bool same_selector(const Directive& a, const Directive& b) {
  // The level is left out, so "a=info" and "a=debug" share a selector; regexes are compared by
  // their pattern text.
  if (a.target != b.target || a.span != b.span || a.in_span != b.in_span || a.fields.size() != b.fields.size())
    return false;
  for (std::size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i].name != b.fields[i].name || a.fields[i].pattern != b.fields[i].pattern ||
        (a.fields[i].value == nullptr) != (b.fields[i].value == nullptr))
      return false;
  return true;
}

// Keeps the last of directives with the same selector, then orders them.
std::vector<Directive> normalise(std::vector<Directive> in) {
  std::vector<Directive> out;
  for (auto& d : in) {
    // A later duplicate replaces the earlier one in its slot, so "a=info,a=debug" keeps only
    // "a=debug". stable_sort keeps the given order among equally specific directives.
    auto it = std::find_if(out.begin(), out.end(), [&](const Directive& o) { return same_selector(o, d); });
    if (it != out.end())
      *it = std::move(d);
    else
      out.push_back(std::move(d));
  }
  std::stable_sort(out.begin(), out.end(), more_specific);
  return out;
}

std::optional<FieldMatch> parse_field(std::string_view text, std::string& error) {
  FieldMatch m;
  auto eq = text.find('=');
  // The name runs up to the first '='; without one the field only has to be present.
  std::string_view name = text.substr(0, eq);
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_field_name_char(c); })) {
    error = "invalid field filter `" + std::string(text) + "`";
    return std::nullopt;
  }
  m.name = std::string(name);
  if (eq == std::string_view::npos) return m;
  std::string_view value = text.substr(eq + 1);
  // One pair of surrounding double quotes is stripped: name="a b" gives the pattern a b.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  m.pattern = std::string(value);
  // RE2 compiles and matches without recursion and in linear time, so no
  // pattern (deeply nested groups, huge repetitions) can crash or stall the
  // process; what it cannot take (back-references, look-arounds, programs
  // beyond its memory budget) is refused here.
  RE2::Options options;
  // Bad patterns are then reported only through `error`.
  options.set_log_errors(false);
  auto re = std::make_shared<const RE2>(m.pattern, options);
  if (!re->ok()) {
    error = "invalid field filter: " + re->error();
    return std::nullopt;
  }
  m.value = std::move(re);
  return m;
}

}  // namespace

std::optional<LevelFilter> parse_level_filter(std::string_view t) {
  auto eq = [&](std::string_view word) {
    // Only `t` is lower-cased and every word is lower-case, so "INFO" and "Info" both give 3.
    return t.size() == word.size() && std::equal(t.begin(), t.end(), word.begin(), [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
           });
  };
  if (eq("off") || t == "0") return LevelFilter{0};
  if (eq("error") || t == "1") return LevelFilter{1};
  if (eq("warn") || t == "2") return LevelFilter{2};
  if (eq("info") || t == "3") return LevelFilter{3};
  if (eq("debug") || t == "4") return LevelFilter{4};
  if (eq("trace") || t == "5") return LevelFilter{5};
  return std::nullopt;
}

std::optional<Directive> parse_directive(std::string_view piece, std::string& error) {
  Directive d;
  // A piece that is only a level, such as "debug", becomes a directive with no target and no span
  // part: it is static and matches every target.
  if (auto level = parse_level_filter(piece)) {
    d.level = *level;
    return d;
  }
  std::size_t i = 0;
  std::size_t start = i;
  while (i < piece.size() && is_target_char(static_cast<unsigned char>(piece[i]))) ++i;
  if (i > start) d.target = std::string(piece.substr(start, i - start));
  if (i < piece.size() && piece[i] == '[') {
    std::size_t close = piece.find(']', i);
    if (close == std::string_view::npos) {
      error = "invalid filter directive";
      return std::nullopt;
    }
    // The span part ends at the first ']'; a span name then runs up to '{'.
    std::string_view inner = piece.substr(i + 1, close - i - 1);
    d.in_span = true;
    std::size_t brace = inner.find('{');
    std::string_view name = inner.substr(0, brace);
    if (!name.empty()) d.span = std::string(name);
    if (brace != std::string_view::npos) {
      if (inner.back() != '}') {
        error = "invalid filter directive";
        return std::nullopt;
      }
      std::string_view fields = inner.substr(brace + 1, inner.size() - brace - 2);
      // Nested braces are refused.
      if (fields.find('}') != std::string_view::npos || fields.find('{') != std::string_view::npos) {
        error = "invalid filter directive";
        return std::nullopt;
      }
      while (!fields.empty()) {
        auto comma = fields.find(',');
        std::string_view f = fields.substr(0, comma);
        // Empty entries, as in "{a,,b}", are skipped.
        if (!f.empty()) {
          auto m = parse_field(f, error);
          if (!m) return std::nullopt;
          d.fields.push_back(std::move(*m));
        }
        if (comma == std::string_view::npos) break;
        fields.remove_prefix(comma + 1);
      }
    }
    i = close + 1;
  }
  // Example: "=info" has neither a target nor a "[...]" part.
  if (!d.target && !d.in_span) {
    error = "invalid filter directive";
    return std::nullopt;
  }
  if (i == piece.size()) {
    d.level = 5;  // a bare selector enables everything under it
    return d;
  }
  // Anything else after the selector is refused, as in "bogus!", where '!' ends the target.
  if (piece[i] != '=') {
    error = "invalid filter directive";
    return std::nullopt;
  }
  std::string_view level = piece.substr(i + 1);
  // A trailing '=' with no level, as in "a=", also means trace.
  if (level.empty()) {
    d.level = 5;
    return d;
  }
  auto parsed = parse_level_filter(level);
  if (!parsed) {
    error = std::string(kLevelError);
    return std::nullopt;
  }
  d.level = *parsed;
  return d;
}

EnvFilter EnvFilter::from_directives(std::string_view text,
                                     const std::function<void(std::string_view, std::string_view)>& on_error) {
  std::vector<Directive> directives;
  while (true) {
    auto comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    if (!piece.empty()) {
      std::string error;
      if (auto d = parse_directive(piece, error))
        directives.push_back(std::move(*d));
      else if (on_error)
        on_error(piece, error);
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // With nothing usable, only errors pass.
  if (directives.empty()) {
    Directive error_default;
    error_default.level = 1;
    directives.push_back(std::move(error_default));
  }
  return EnvFilter(std::move(directives));
}

EnvFilter::EnvFilter(std::vector<Directive> directives)
    : statics_and_dynamics_(std::move(directives)), id_(g_next_filter_id.fetch_add(1)) {
  std::vector<Directive> statics, dynamics;
  // Split by in_span alone, so a span directive with no name, like "[]=debug", still goes to
  // dynamics_.
  for (const auto& d : statics_and_dynamics_) (d.is_dynamic() ? dynamics : statics).push_back(d);
  statics_ = normalise(std::move(statics));
  dynamics_ = normalise(std::move(dynamics));
  for (const auto& d : statics_) statics_max_ = std::max(statics_max_, d.level);
  for (const auto& d : dynamics_) dynamics_max_ = std::max(dynamics_max_, d.level);
  max_level_ = std::max(statics_max_, dynamics_max_);
}

EnvFilter EnvFilter::copy() const { return EnvFilter(statics_and_dynamics_); }

bool EnvFilter::static_enabled(const Metadata& md) const {
  const auto level = static_cast<LevelFilter>(md.level);
  // Fast reject when no static directive is verbose enough.
  if (level > statics_max_) return false;
  for (const auto& d : statics_) {
    // A plain prefix test, so target "a" also covers "ab". The first match decides even when a
    // later directive has a higher level; if none matches, the event is off.
    if (d.target && !md.target.starts_with(*d.target)) continue;
    return level <= d.level;
  }
  return false;
}

bool EnvFilter::dynamic_cares(const Directive& d, const Metadata& md) const {
  if (md.name.empty()) return false;  // span directives never match events directly
  if (d.target && !md.target.starts_with(*d.target)) return false;
  // Fields are not checked here; only on_new_span looks at them.
  if (d.span && *d.span != md.name) return false;
  return true;
}

bool EnvFilter::scope_enables(LevelFilter level) const {
  for (const auto& e : t_scope)
    if (e.filter == id_ && e.level >= level) return true;
  return false;
}

bool EnvFilter::enabled(const Metadata& md) const {
  const auto level = static_cast<LevelFilter>(md.level);
  // The level is checked against dynamics_max_ first: with only "[req]=debug", a trace span named
  // req skips this path and falls to static_enabled.
  if (!dynamics_.empty() && level <= dynamics_max_) {
    if (!md.name.empty())
      for (const auto& d : dynamics_)
        if (dynamic_cares(d, md)) return true;
    // Example: a debug event passes while a span whose scope is 4 is entered on this thread.
    if (scope_enables(level)) return true;
  }
  return static_enabled(md);
}

EnvFilter::SpanDecision EnvFilter::on_new_span(const Metadata& md, const Fields& fields) const {
  SpanDecision out;
  out.record = enabled(md);
  // A span that enabled rejects gets no scope, even if a span directive would match its fields.
  if (!out.record || dynamics_.empty()) return out;
  std::optional<LevelFilter> level;
  for (const auto& d : dynamics_) {
    if (!dynamic_cares(d, md)) continue;
    bool all = true;
    for (const auto& fm : d.fields) {
      auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == fm.name; });
      if (it == fields.end()) {
        all = false;
        break;
      }
      // The value is rendered to text and must match the whole pattern; a null regex means
      // presence is enough.
      if (fm.value && !RE2::FullMatch(render_field_value(it->value), *fm.value)) {
        all = false;
        break;
      }
    }
    if (!all) continue;
    // Among several matching directives the most verbose level wins.
    level = std::max(level.value_or(0), d.level);
  }
  // nullopt when no directive matched on name, target and fields together.
  out.scope = level;
  return out;
}

// Each call must be matched by an exit_scope on the same thread; otherwise the entry stays and
// keeps enabling levels.
void EnvFilter::enter_scope(LevelFilter level) const { t_scope.push_back({id_, level}); }

void EnvFilter::exit_scope() const {
  // Removes the newest entry of this filter and leaves other filters' entries alone; with no entry
  // it does nothing.
  for (auto it = t_scope.rbegin(); it != t_scope.rend(); ++it) {
    if (it->filter == id_) {
      // next(it).base() is the forward iterator to the element `it` points at.
      t_scope.erase(std::next(it).base());
      return;
    }
  }
}

}  // namespace zur_erovur
