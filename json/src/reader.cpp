/*
 * Pulls JSON from a text one token at a time. peek names the next value's kind, begin_object and
 * begin_array open containers that next_member and next_element walk, and the read calls take
 * scalars or skip whole values. pos_ is the shared cursor, depth_ counts containers opened by
 * open, and first_ says whether the current container's next entry needs a comma. Once the reader
 * has failed, the calls that check failed() return false without moving.
 */
#include "zud/json/reader.hpp"

#include <charconv>
#include <string>
#include <system_error>

#include "zud/text/hex_digit.hpp"
#include "zud/text/utf8.hpp"

namespace zud::json {

namespace {

constexpr bool is_ws(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

// Converts a whole literal to the nearest double. When the result is out of range, an underflow
// gives a signed zero and an overflow gives false; leftover characters give false.
bool number_from_literal(std::string_view literal, double& out) noexcept {
  const char* first = literal.data();
  const char* last = first + literal.size();
  double value = 0;
  const auto res = std::from_chars(first, last, value, std::chars_format::general);
  if (res.ec == std::errc{} && res.ptr == last) {
    out = value;
    return true;
  }
  if (res.ec != std::errc::result_out_of_range) return false;
  // Out of range: tell underflow (nearest double is zero) from overflow by
  // the decimal exponent of the first significant digit.
  std::size_t i = 0;
  const bool negative = i < literal.size() && literal[i] == '-';
  if (negative) ++i;
  long long position = 0;  // exponent of the first significant digit, before the exponent part
  bool seen_point = false;
  bool found = false;
  long long int_digits = 0;
  long long leading_fraction_zeros = 0;
  // Mantissa scan: int_digits counts integer digits from the first nonzero one, and
  // leading_fraction_zeros counts the zeros after the point before it. So 1200.5 gives position 3
  // and 0.00012 gives -4.
  for (; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
    const char c = literal[i];
    if (c == '.') {
      seen_point = true;
      continue;
    }
    if (!found && c != '0') found = true;
    if (!seen_point) {
      if (found) ++int_digits;
    } else if (!found) {
      ++leading_fraction_zeros;
    }
  }
  // Only zeros: the result is zero with the literal's sign, whatever the exponent.
  if (!found) {
    out = negative ? -0.0 : 0.0;
    return true;
  }
  position = int_digits > 0 ? int_digits - 1 : -(leading_fraction_zeros + 1);
  long long exponent = 0;
  if (i < literal.size()) {
    ++i;
    bool exp_negative = false;
    if (i < literal.size() && (literal[i] == '+' || literal[i] == '-')) exp_negative = literal[i++] == '-';
    for (; i < literal.size(); ++i) {
      // Accumulation stops past a billion, beyond any double exponent, so a long exponent cannot
      // overflow.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (literal[i] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  // A leading digit below 10^0 means underflow: 1e-400 gives 0 + -400 < 0, hence zero. Otherwise,
  // as for 1e400, the value overflows.
  if (position + exponent < 0) {
    out = negative ? -0.0 : 0.0;
    return true;
  }
  return false;
}

void Reader::skip_ws() noexcept {
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

// Skips whitespace and names the next value's kind from its first byte, without consuming it; the
// rest of a literal or number is checked only when it is read.
std::optional<Kind> Reader::peek() {
  if (failed()) return std::nullopt;
  skip_ws();
  if (pos_ >= text_.size()) {
    fail("unexpected end of text");
    return std::nullopt;
  }
  switch (text_[pos_]) {
    case '{': return Kind::Object;
    case '[': return Kind::Array;
    case '"': return Kind::String;
    case 't':
    case 'f': return Kind::Bool;
    case 'n': return Kind::Null;
    default:
      if (text_[pos_] == '-' || is_digit(text_[pos_])) return Kind::Number;
      fail("expected a value");
      return std::nullopt;
  }
}

// Fails unless the next value is of the given kind, or when kMaxDepth containers are already open.
// Then it consumes the bracket and sets first_ so the first entry takes no comma.
bool Reader::open(Kind kind, const char* expected) {
  if (peek() != kind) return fail(expected);
  if (depth_ >= kMaxDepth) return fail("nesting too deep");
  ++depth_;
  ++pos_;
  first_ = true;
  return true;
}

bool Reader::begin_object() { return open(Kind::Object, "expected an object"); }

bool Reader::begin_array() { return open(Kind::Array, "expected an array"); }

// Consumes the closer; first_ becomes false so the enclosing container expects a comma. Returns
// false to end next_member and next_element loops, and callers tell that end from an error by
// failed().
bool Reader::close() {
  ++pos_;
  --depth_;
  first_ = false;
  return false;
}

// On true, key holds the decoded name and the cursor is past the colon, so the value must be read
// or skipped before the next call. A '}' right after a comma fails as a missing key.
bool Reader::next_member(std::string& key) {
  if (failed()) return false;
  skip_ws();
  if (pos_ >= text_.size()) return fail("unexpected end of text in object");
  if (text_[pos_] == '}') return close();
  if (!first_) {
    if (text_[pos_] != ',') return fail("expected ',' or '}'");
    ++pos_;
    skip_ws();
  }
  first_ = false;
  if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected a key");
  key.clear();
  if (!scan_string(&key)) return false;
  skip_ws();
  if (pos_ >= text_.size() || text_[pos_] != ':') return fail("expected ':'");
  ++pos_;
  return true;
}

// Whitespace after the comma is left to the element's own peek, which also refuses a ']' right
// after a comma.
bool Reader::next_element() {
  if (failed()) return false;
  skip_ws();
  if (pos_ >= text_.size()) return fail("unexpected end of text in array");
  if (text_[pos_] == ']') return close();
  if (!first_) {
    if (text_[pos_] != ',') return fail("expected ',' or ']'");
    ++pos_;
  }
  first_ = false;
  return true;
}

bool Reader::read_string(std::string& out) {
  if (peek() != Kind::String) return fail("expected a string");
  out.clear();
  return scan_string(&out);
}

bool Reader::read_number_literal(std::string_view& out) {
  if (peek() != Kind::Number) return fail("expected a number");
  return scan_number(out);
}

bool Reader::read_number(double& out) {
  std::string_view literal;
  if (!read_number_literal(literal)) return false;
  if (!number_from_literal(literal, out)) return fail("number out of range");
  return true;
}

bool Reader::read_bool(bool& out) {
  if (peek() != Kind::Bool) return fail("expected true or false");
  // Set from the first byte before the literal is checked, so a failed read may still change out.
  out = text_[pos_] == 't';
  return expect_literal(out ? "true" : "false");
}

bool Reader::read_null() {
  if (peek() != Kind::Null) return fail("expected null");
  return expect_literal("null");
}

// True only when null was consumed. Otherwise it returns false having consumed only whitespace, so
// the caller can read another kind; an 'n' that starts anything else fails the reader.
bool Reader::try_read_null() {
  if (failed()) return false;
  skip_ws();
  if (pos_ < text_.size() && text_[pos_] == 'n') return expect_literal("null");
  return false;
}

bool Reader::expect_literal(std::string_view word) {
  if (text_.substr(pos_, word.size()) != word) return fail("invalid literal");
  pos_ += word.size();
  return true;
}

// JSON number grammar: an optional minus, then a lone 0 or digits led by a nonzero one, then a
// fraction and an exponent that each need a digit. Of 012 only 0 is taken, and 12 is left for the
// caller.
bool Reader::scan_number(std::string_view& out) {
  const std::size_t start = pos_;
  const std::size_t n = text_.size();
  if (pos_ < n && text_[pos_] == '-') ++pos_;
  if (pos_ >= n || !is_digit(text_[pos_])) return fail("invalid number");
  if (text_[pos_] == '0') {
    ++pos_;
  } else {
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  }
  if (pos_ < n && text_[pos_] == '.') {
    ++pos_;
    if (pos_ >= n || !is_digit(text_[pos_])) return fail("invalid number");
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= n || !is_digit(text_[pos_])) return fail("invalid number");
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  }
  out = text_.substr(start, pos_ - start);
  return true;
}

// At the opening quote; decodes into `out` when given.
bool Reader::scan_string(std::string* out) {
  const std::size_t n = text_.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  ++pos_;
  // run marks the start of the bytes kept unchanged since the last escape; flush appends them in
  // one step before each escape and at the closing quote.
  std::size_t run = pos_;
  auto flush = [&] {
    if (out != nullptr) out->append(text_.data() + run, pos_ - run);
  };
  while (true) {
    if (pos_ >= n) return fail("unterminated string");
    const unsigned char c = bytes[pos_];
    if (c == '"') {
      flush();
      ++pos_;
      return true;
    }
    // Raw control bytes are refused; they must come escaped.
    if (c < 0x20) return fail("control character in string");
    if (c < 0x80 && c != '\\') {
      ++pos_;
      continue;
    }
    if (c >= 0x80) {
      const text::Utf8Step step = text::decode_utf8(bytes + pos_, n - pos_);
      if (!step.valid) return fail("invalid UTF-8 in string");
      pos_ += step.length;
      continue;
    }
    // Escape.
    flush();
    ++pos_;
    if (pos_ >= n) return fail("unterminated escape");
    const char e = text_[pos_++];
    char plain = 0;
    switch (e) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: return fail("invalid escape");
    }
    if (e != 'u') {
      if (out != nullptr) out->push_back(plain);
      run = pos_;
      continue;
    }
    auto read_hex4 = [&](std::uint32_t& v) {
      // The length is checked first, so the four digits are never read past the text's end.
      if (n - pos_ < 4) return false;
      v = 0;
      for (int k = 0; k < 4; ++k) {
        const int h = text::hex_digit(text_[pos_ + k]);
        if (h < 0) return false;
        v = v * 16 + static_cast<std::uint32_t>(h);
      }
      pos_ += 4;
      return true;
    };
    std::uint32_t cp = 0;
    if (!read_hex4(cp)) return fail("invalid \\u escape");
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone low surrogate");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low = 0;
      if (n - pos_ < 2 || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') return fail("lone high surrogate");
      pos_ += 2;
      if (!read_hex4(low)) return fail("invalid \\u escape");
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone high surrogate");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out != nullptr) text::append_utf8(*out, cp);
    run = pos_;
  }
}

// Skips one value iteratively, outside depth_ and kMaxDepth; open holds one opener byte per nested
// container. Strings are scanned without decoding but are still validated.
bool Reader::skip_value() {
  if (failed()) return false;
  // Container kinds still open, innermost last; grows with the input only.
  std::string open;
  while (true) {
    // A value is expected here.
    const auto kind = peek();
    if (!kind) return false;
    bool ended = true;  // the value is complete
    switch (*kind) {
      case Kind::Object:
      case Kind::Array: {
        const char opener = text_[pos_++];
        skip_ws();
        const char closer = opener == '{' ? '}' : ']';
        // An empty container completes at once. Otherwise the opener is pushed and an object's
        // first key and colon are consumed, so the loop reads a value next.
        if (pos_ < text_.size() && text_[pos_] == closer) {
          ++pos_;
        } else {
          open.push_back(opener);
          ended = false;
          if (opener == '{') {
            if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected a key");
            if (!scan_string(nullptr)) return false;
            skip_ws();
            if (pos_ >= text_.size() || text_[pos_] != ':') return fail("expected ':'");
            ++pos_;
          }
        }
        break;
      }
      case Kind::String:
        if (!scan_string(nullptr)) return false;
        break;
      case Kind::Number: {
        std::string_view ignored;
        if (!scan_number(ignored)) return false;
        break;
      }
      case Kind::Bool:
        if (!expect_literal(text_[pos_] == 't' ? "true" : "false")) return false;
        break;
      case Kind::Null:
        if (!expect_literal("null")) return false;
        break;
    }
    if (!ended) continue;
    // After a complete value: close containers or move to the next entry.
    while (true) {
      // Back at the starting level: first_ becomes false so the caller's next entry expects a
      // comma.
      if (open.empty()) {
        first_ = false;
        return true;
      }
      skip_ws();
      if (pos_ >= text_.size()) return fail("unexpected end of text");
      const char c = text_[pos_];
      const char closer = open.back() == '{' ? '}' : ']';
      // A closer completes a container, which is itself a value, so the level above is checked
      // next.
      if (c == closer) {
        ++pos_;
        open.pop_back();
        continue;
      }
      if (c != ',') return fail("expected ',' or a closing bracket");
      ++pos_;
      if (open.back() == '{') {
        skip_ws();
        if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected a key");
        if (!scan_string(nullptr)) return false;
        skip_ws();
        if (pos_ >= text_.size() || text_[pos_] != ':') return fail("expected ':'");
        ++pos_;
      }
      break;
    }
  }
}

// Only whitespace may follow the top value.
bool Reader::finish() {
  if (failed()) return false;
  skip_ws();
  if (pos_ != text_.size()) return fail("trailing characters after the value");
  return true;
}

}  // namespace zud::json
