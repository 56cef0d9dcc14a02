#include "zud/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zud::json {

void append_int(Buffer& out, std::int64_t value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

void append_uint(Buffer& out, std::uint64_t value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

void append_double(Buffer& out, double value) {
  if (!std::isfinite(value)) {
    out.append(std::string_view("null"));
    return;
  }
  // Shortest round-trip digits in scientific form: -d[.ddd]e±XX.
  char sci[32];
  const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const char* end = res.ptr;
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[20];
  int count = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);

  char text[48];
  char* w = text;
  if (negative) *w++ = '-';
  if (digits[0] == '0') {  // zero, digits "0"
    std::memcpy(w, "0.0", 3);
    w += 3;
  } else if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      *w++ = '0';
      *w++ = '.';
      for (int i = 0; i < -exponent - 1; ++i) *w++ = '0';
      std::memcpy(w, digits, static_cast<std::size_t>(count));
      w += count;
    } else if (count <= exponent + 1) {
      std::memcpy(w, digits, static_cast<std::size_t>(count));
      w += count;
      for (int i = count; i < exponent + 1; ++i) *w++ = '0';
      *w++ = '.';
      *w++ = '0';
    } else {
      std::memcpy(w, digits, static_cast<std::size_t>(exponent + 1));
      w += exponent + 1;
      *w++ = '.';
      std::memcpy(w, digits + exponent + 1, static_cast<std::size_t>(count - exponent - 1));
      w += count - exponent - 1;
    }
  } else {
    *w++ = digits[0];
    if (count > 1) {
      *w++ = '.';
      std::memcpy(w, digits + 1, static_cast<std::size_t>(count - 1));
      w += count - 1;
    }
    *w++ = 'e';
    *w++ = exponent < 0 ? '-' : '+';
    const auto er = std::to_chars(w, text + sizeof text, exponent < 0 ? -exponent : exponent);
    w = er.ptr;
  }
  out.append(text, static_cast<std::size_t>(w - text));
}

}  // namespace zud::json
