// Error report of the network component: a top-level text, the chain of
// causes below it, and where it was made. Only the top-level text leaves the
// component (as the client's Internal error); the chain goes to the logs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace zar_ovadevi_zizezi {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// Stand-in where the standard library lacks it (clang 14 with libstdc++ 12).
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          std::uint_least32_t line = __builtin_LINE()) noexcept {
    SourceLocation l;
    l.file_ = file;
    l.line_ = line;
    return l;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }

 private:
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
};
#endif

class Report {
 public:
  explicit Report(std::string message, SourceLocation where = SourceLocation::current())
      : message_(std::move(message)), where_(where) {}

  // Wraps this report under a new top-level text; the old text becomes the first cause.
  Report context(std::string outer, SourceLocation where = SourceLocation::current()) && {
    Report r(std::move(outer), where);
    r.causes_.reserve(causes_.size() + 1);
    r.causes_.push_back(std::move(message_));
    for (auto& c : causes_) r.causes_.push_back(std::move(c));
    return r;
  }
  // Adds a cause below the existing ones.
  Report with_cause(std::string cause) && {
    causes_.push_back(std::move(cause));
    return std::move(*this);
  }

  const std::string& message() const { return message_; }
  const std::vector<std::string>& causes() const { return causes_; }
  const SourceLocation& where() const { return where_; }

  // "top\n\nCaused by:\n    0: cause\n    1: cause\n\nLocation:\n    file:line"
  std::string chain_text() const {
    std::string out = message_;
    if (!causes_.empty()) {
      out += "\n\nCaused by:";
      for (std::size_t i = 0; i < causes_.size(); ++i) {
        out += "\n    " + std::to_string(i) + ": " + causes_[i];
      }
    }
    out += "\n\nLocation:\n    ";
    out += where_.file_name();
    out += ":" + std::to_string(where_.line());
    return out;
  }

 private:
  std::string message_;
  std::vector<std::string> causes_;
  SourceLocation where_;
};

// A value or the report of why there is none.
template <class T>
class Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  Outcome(Report report) : v_(std::in_place_index<1>, std::move(report)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& value() const& { return std::get<0>(v_); }
  Report& report() & { return std::get<1>(v_); }
  Report&& report() && { return std::get<1>(std::move(v_)); }
  const Report& report() const& { return std::get<1>(v_); }

 private:
  std::variant<T, Report> v_;
};

}  // namespace zar_ovadevi_zizezi
