// Compact JSON writer appending straight into a Buffer.
//
// Numbers: integers in decimal; doubles with the shortest digits that read
// back as the same value, in plain notation when the decimal exponent of the
// first significant digit lies in [-5, 15] (integral values end in ".0"),
// otherwise as d[.ddd]e±E; non-finite values as null.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "zud/json/buffer.hpp"
#include "zud/json/escape.hpp"

namespace zud::json {

void append_double(Buffer& out, double value);
void append_int(Buffer& out, std::int64_t value);
void append_uint(Buffer& out, std::uint64_t value);

namespace detail {
// append_double without its shortcut for values with few decimals: the digits
// of the shortest round trip, laid out as above. For tests of the shortcut.
void append_double_shortest(Buffer& out, double value);
}  // namespace detail

// Writes tokens with the separating commas and colons; the caller supplies
// the structure (a key before each member value, balanced begin/end).
class Writer {
 public:
  explicit Writer(Buffer& out) noexcept : out_(out) {}

  Writer& begin_object() { return open('{'); }
  Writer& end_object() { return close('}'); }
  Writer& begin_array() { return open('['); }
  Writer& end_array() { return close(']'); }

  Writer& key(std::string_view name) {
    separate();
    append_json_string(out_, name);
    out_.push_back(':');
    comma_ = false;
    return *this;
  }
  // A key written in the code: a plain name with nothing to escape, copied
  // with its quotes and colon in one step.
  template <std::size_t N>
  Writer& key(const char (&name)[N]) {
    constexpr std::size_t n = N - 1;
    assert(std::strlen(name) == n && needs_no_escape(name));
    separate();
    char* w = out_.prepare(n + 3);
    w[0] = '"';
    std::memcpy(w + 1, name, n);
    w[n + 1] = '"';
    w[n + 2] = ':';
    out_.commit(n + 3);
    comma_ = false;
    return *this;
  }
  Writer& string(std::string_view text) {
    separate();
    append_json_string(out_, text);
    return *this;
  }
  Writer& number(double value) {
    separate();
    append_double(out_, value);
    return *this;
  }
  Writer& integer(std::int64_t value) {
    separate();
    append_int(out_, value);
    return *this;
  }
  Writer& unsigned_integer(std::uint64_t value) {
    separate();
    append_uint(out_, value);
    return *this;
  }
  Writer& boolean(bool value) {
    separate();
    out_.append(value ? std::string_view("true") : std::string_view("false"));
    return *this;
  }
  Writer& null() {
    separate();
    out_.append(std::string_view("null"));
    return *this;
  }
  // A text that may be absent: the string, or null.
  Writer& string_or_null(const std::optional<std::string>& text) { return text ? string(*text) : null(); }
  // A number that may be absent: the number (null when not finite), or null.
  Writer& number_or_null(const std::optional<double>& value) { return value ? number(*value) : null(); }
  // A complete JSON text written elsewhere, taken as one value.
  Writer& raw_value(std::string_view json) {
    separate();
    out_.append(json);
    raw_ = true;
    return *this;
  }

  // The buffer itself, for bytes written around the writer.
  Buffer& buffer() noexcept {
    raw_ = true;
    return out_;
  }
  // False while everything was written through the writer's own methods,
  // which escape every control character: the text then holds no NUL byte.
  // True once raw bytes may have gone in (raw_value, buffer()).
  bool wrote_raw() const noexcept { return raw_; }

 private:
  void separate() {
    if (comma_) out_.push_back(',');
    comma_ = true;
  }
  Writer& open(char c) {
    separate();
    out_.push_back(c);
    comma_ = false;
    return *this;
  }
  Writer& close(char c) {
    out_.push_back(c);
    comma_ = true;
    return *this;
  }

  static bool needs_no_escape(std::string_view name) {
    for (const char c : name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') return false;
    }
    return true;
  }

  Buffer& out_;
  bool comma_ = false;  // a value has just been completed at this level
  bool raw_ = false;    // see wrote_raw
};

}  // namespace zud::json
