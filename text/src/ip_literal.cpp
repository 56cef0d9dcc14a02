/*
 * Parses textual IPv4 and IPv6 addresses into byte arrays in network order. The IPv6 parser hands
 * a trailing dotted quad to the IPv4 parser and puts its four bytes after the groups read so far.
 */
#include "zud/text/ip_literal.hpp"

#include <algorithm>

#include "zud/text/hex_digit.hpp"

namespace zud::text {

std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) noexcept {
  std::array<std::uint8_t, 4> out{};
  std::size_t part = 0;
  std::size_t i = 0;
  while (true) {
    const std::size_t start = i;
    unsigned value = 0;
    // The three-digit cap keeps value below 1000, and a fourth digit then fails the '.' check:
    // "1234.0.0.0" is rejected.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    const std::size_t digits = i - start;
    // "256" fails on the value, "01" on the leading zero, and the empty part in "1..2.3" on digits
    // == 0.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    out[part++] = static_cast<std::uint8_t>(value);
    if (part == 4) break;
    if (i >= text.size() || text[i] != '.') return std::nullopt;
    ++i;
  }
  if (i != text.size()) return std::nullopt;
  return out;
}

std::optional<std::array<std::uint8_t, 16>> parse_ipv6(std::string_view text) noexcept {
  std::array<std::uint8_t, 16> out{};
  std::size_t filled = 0;                // bytes of groups read so far
  std::optional<std::size_t> gap;        // where "::" stands, in bytes
  std::size_t i = 0;
  if (text.empty()) return std::nullopt;
  // A leading ':' is only allowed as the start of "::", and the gap then sits at byte 0.
  if (text[0] == ':') {
    if (text.size() < 2 || text[1] != ':') return std::nullopt;
    gap = 0;
    i = 2;
  }
  while (i < text.size()) {
    // A group, or the dotted quad that ends the text.
    const std::size_t start = i;
    unsigned value = 0;
    while (i < text.size() && i - start < 4 && hex_digit(text[i]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit(text[i]));
      ++i;
    }
    // A '.' after the digits means they began a dotted quad, so the text from start is reparsed as
    // IPv4. Its four bytes must still fit, and it ends the text.
    if (i < text.size() && text[i] == '.') {
      const auto quad = parse_ipv4(text.substr(start));
      if (!quad || filled + 4 > out.size()) return std::nullopt;
      std::copy(quad->begin(), quad->end(), out.begin() + static_cast<std::ptrdiff_t>(filled));
      filled += 4;
      i = text.size();
      break;
    }
    if (i == start || filled + 2 > out.size()) return std::nullopt;
    out[filled++] = static_cast<std::uint8_t>(value >> 8);
    out[filled++] = static_cast<std::uint8_t>(value & 0xFF);
    if (i == text.size()) break;
    if (text[i] != ':') return std::nullopt;  // a fifth hex digit or any other character
    ++i;
    // A second ':' right after the separator records the gap at the current byte count; a second
    // "::" fails.
    if (i < text.size() && text[i] == ':') {
      if (gap) return std::nullopt;
      gap = filled;
      ++i;
    } else if (i == text.size()) {
      return std::nullopt;  // a single ':' at the end
    }
  }
  if (gap) {
    // "::" stands for at least one zero group.
    if (filled == out.size()) return std::nullopt;
    // For "1::2", filled is 4, gap is 2 and tail is 2. copy_backward moves bytes 2..3 to 14..15,
    // and fill zeroes bytes 2..13.
    const std::size_t tail = filled - *gap;
    std::copy_backward(out.begin() + static_cast<std::ptrdiff_t>(*gap),
                       out.begin() + static_cast<std::ptrdiff_t>(filled), out.end());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(*gap),
              out.end() - static_cast<std::ptrdiff_t>(tail), std::uint8_t{0});
    filled = out.size();
  }
  if (filled != out.size()) return std::nullopt;
  return out;
}

}  // namespace zud::text
