/*
 * Byte-level text helpers: a strict UTF-8 decoder that reads one sequence at a time serves both
 * the lossy repair and the whitespace trimming, next to percent decoding, Base64 encoding and
 * ASCII case folding. Each function takes a string_view and returns new text or a narrower view of
 * the same bytes.
 */
#include "text_codec.hpp"

#include <cstdint>

#include "zud/text/utf8.hpp"

namespace zar_ovadevi_zizezi::detail {
namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 with `consumed` set to the
// length of the maximal invalid subpart (at least 1).
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& consumed, char32_t& cp) {
  // Stray continuation bytes and the lead bytes C0, C1 and F5 and above reach the last branch and
  // count as one invalid byte each.
  const auto b0 = static_cast<unsigned char>(s[i]);
  consumed = 1;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // The narrowed range for the second byte rules out overlong forms after E0 and F0, surrogates
    // after ED, and code points above U+10FFFF after F4.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // A sequence cut off by the end of the text is invalid; consumed then covers the lead and the
    // continuation bytes that did fit, so "\xE2\x82" at the end becomes a single U+FFFD.
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) return 0;
    // Only the second byte has a narrowed range; later ones take any continuation byte.
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    consumed = k + 1;
  }
  return need + 1;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool is_valid_utf8(std::string_view s) { return zud::text::valid_utf8(s); }

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t consumed;
    char32_t cp;
    const std::size_t n = sequence_at(s, i, consumed, cp);
    // Valid sequences are copied unchanged and each maximal invalid subpart becomes one U+FFFD, so
    // the output can be longer than the input.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += consumed;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '%' needs two hex digits after it, else it is copied as a plain byte; e.g. "%41" becomes
    // "A" while "%4" and "%zz" stay as they are. Decoded bytes are not checked for UTF-8.
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string base64_encode(std::string_view in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const std::uint32_t v = (static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << 16) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(in[i + 1])) << 8) |
                            static_cast<unsigned char>(in[i + 2]);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = in.size() - i;
  // A tail of one or two bytes is padded with zero bits and '='; e.g. "ab" encodes as "YWI=" and
  // "a" as "YQ==".
  if (rest > 0) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << 16;
    if (rest == 2) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i + 1])) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string_view trim_unicode_space(std::string_view s) {
  // Leading.
  while (!s.empty()) {
    std::size_t consumed;
    char32_t cp;
    const std::size_t n = sequence_at(s, 0, consumed, cp);
    // Leading trimming stops at the first invalid sequence or non-space code point.
    if (n == 0 || !is_white_space(cp)) break;
    s.remove_prefix(n);
  }
  // Trailing: step back to the start of the last code point.
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
    std::size_t consumed;
    char32_t cp;
    const std::size_t n = sequence_at(s, start, consumed, cp);
    if (n != s.size() - start || !is_white_space(cp)) break;
    s.remove_suffix(n);
  }
  return s;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Only ASCII A to Z fold, so "ABC" equals "abc", while other bytes, UTF-8 included, must match
    // exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace zar_ovadevi_zizezi::detail
