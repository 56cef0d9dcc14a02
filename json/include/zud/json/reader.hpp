// Strict pull reader over one JSON text.
//
// The text must hold exactly one RFC 8259 value, with only space, TAB, LF and
// CR around it. Objects and arrays opened with begin_object/begin_array count
// against a nesting limit of 127; skip_value() checks the grammar of a value
// without counting it. Every method returns false on failure; the first
// failure sticks and keeps a short reason for tests and debugging only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zud::json {

enum class Kind : std::uint8_t { Object, Array, String, Number, Bool, Null };

// Converts a number literal that follows the JSON grammar to the nearest
// double. Fails on a literal whose magnitude is beyond the double range; a
// literal too small for the smallest subnormal reads as (signed) zero.
bool number_from_literal(std::string_view literal, double& out) noexcept;

class Reader {
 public:
  static constexpr std::size_t kMaxDepth = 127;

  explicit Reader(std::string_view text) noexcept : text_(text) {}

  // Kind of the next value after whitespace; fails at the end of the text
  // or on a byte that starts no value.
  std::optional<Kind> peek();

  bool begin_object();
  // After begin_object: true with `key` (unescaped) when a member follows,
  // its value being next; false at the closing brace or on failure.
  bool next_member(std::string& key);

  bool begin_array();
  // After begin_array: true when an element follows; false at the closing
  // bracket or on failure.
  bool next_element();

  bool read_string(std::string& out);
  bool read_number(double& out);
  // The literal of the next number, grammar checked but not converted.
  bool read_number_literal(std::string_view& out);
  bool read_bool(bool& out);
  bool read_null();
  // True (and consumed) when the next value is the literal null.
  bool try_read_null();

  // Consumes one value of any shape; its containers do not count against
  // the nesting limit.
  bool skip_value();

  // Succeeds when nothing but whitespace is left.
  bool finish();

  bool failed() const noexcept { return error_ != nullptr; }
  // Always returns false, so a reader can `return r.fail("...")`.
  bool fail(const char* reason) noexcept {
    if (error_ == nullptr) error_ = reason;
    return false;
  }
  std::string_view error() const noexcept { return error_ == nullptr ? std::string_view{} : error_; }
  std::size_t offset() const noexcept { return pos_; }
  std::size_t depth() const noexcept { return depth_; }

 private:
  // Opens an object or array of `kind` (one level deeper), else fails with `expected`.
  bool open(Kind kind, const char* expected);
  void skip_ws() noexcept;
  bool expect_literal(std::string_view word);
  bool scan_string(std::string* out);
  bool scan_number(std::string_view& out);
  bool close();  // consumes the closing bracket; always false

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  bool first_ = false;  // just after an opening brace or bracket
  const char* error_ = nullptr;
};

// Reads `text` as exactly one value with `read` (a callable taking Reader&
// and returning bool), then requires the end of the text.
template <class F>
bool read_text(std::string_view text, F&& read) {
  Reader r(text);
  return read(r) && r.finish();
}

}  // namespace zud::json
