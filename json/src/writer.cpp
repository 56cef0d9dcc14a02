#include "zud/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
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

namespace {

// Values with at most seven decimals in the plain range, as depths, coordinates
// and measurements nearly always are, without the general digit search. With d
// the most decimals (up to 7) that keep |value| * 10^d below 2^50, candidates
// m / 10^d lie more than four units in the last place apart, so at most one
// reads back as the value, and rounding the product, off by far less than 1/2,
// finds it. m / 10^d divides two exact doubles, rounded once as a reader
// rounds, so equal means it reads back. A decimal with fewer places that reads
// back, padded with zeros to d places, is a candidate too, hence m itself: so
// dropping m's trailing zeros gives the fewest digits, those of the shortest
// round trip. Returns false when no decimal with at most d places reads back.
bool append_few_decimals(Buffer& out, double value) {
  static constexpr double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  constexpr double kLimit = 1125899906842624.0;  // 2^50
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-5)) return false;  // zero, and the exponent form below 1e-5
  int d = 7;
  double scaled = magnitude * kPow10[d];
  while (scaled >= kLimit) {
    if (d == 0) return false;
    scaled = magnitude * kPow10[--d];
  }
  auto m = static_cast<std::uint64_t>(scaled + 0.5);
  if (static_cast<double>(m) / kPow10[d] != magnitude) return false;
  while (d > 0 && m % 10 == 0) {
    m /= 10;
    --d;
  }
  char digits[20];
  const int count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, m).ptr - digits);
  char* const start = out.prepare(48);
  char* w = start;
  if (value < 0) *w++ = '-';
  if (d == 0) {
    std::memcpy(w, digits, static_cast<std::size_t>(count));
    w += count;
    *w++ = '.';
    *w++ = '0';
  } else if (count > d) {
    std::memcpy(w, digits, static_cast<std::size_t>(count - d));
    w += count - d;
    *w++ = '.';
    std::memcpy(w, digits + count - d, static_cast<std::size_t>(d));
    w += d;
  } else {
    *w++ = '0';
    *w++ = '.';
    for (int i = count; i < d; ++i) *w++ = '0';
    std::memcpy(w, digits, static_cast<std::size_t>(count));
    w += count;
  }
  out.commit(static_cast<std::size_t>(w - start));
  return true;
}

}  // namespace

void append_double(Buffer& out, double value) {
  if (!std::isfinite(value)) {
    out.append(std::string_view("null"));
    return;
  }
  if (append_few_decimals(out, value)) return;
  detail::append_double_shortest(out, value);
}

void detail::append_double_shortest(Buffer& out, double value) {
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
