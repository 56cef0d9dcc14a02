// UTF-8: decoding one sequence, validation, encoding a code point, and the
// lossy conversion of arbitrary bytes. Well-formed means no overlong forms, no
// surrogates and nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zud::text {

// The sequence at the front of a text: its code point and length, or, when it
// is ill-formed, U+FFFD and the length of its maximal ill-formed subpart (at
// least 1), so that replacing each subpart gives one U+FFFD per subpart.
struct Utf8Step {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// `n` >= 1 bytes at `p`. Inline: callers that only check the bytes pay nothing
// for the code point.
inline Utf8Step decode_utf8(const std::uint8_t* p, std::size_t n) noexcept {
  const std::uint8_t c = p[0];
  if (c < 0x80) return {c, 1, true};
  // Whether byte k is there and a continuation byte.
  auto cont = [&](std::size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
  auto low6 = [&](std::size_t k) { return static_cast<char32_t>(p[k] & 0x3F); };
  if (c >= 0xC2 && c <= 0xDF) {
    if (!cont(1)) return {0xFFFD, 1, false};
    return {(static_cast<char32_t>(c & 0x1F) << 6) | low6(1), 2, true};
  }
  if (c >= 0xE0 && c <= 0xEF) {
    // E0: no overlong forms; ED: no surrogates.
    if (!cont(1) || (c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F)) return {0xFFFD, 1, false};
    if (!cont(2)) return {0xFFFD, 2, false};
    return {(static_cast<char32_t>(c & 0x0F) << 12) | (low6(1) << 6) | low6(2), 3, true};
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // F0: no overlong forms; F4: nothing above U+10FFFF.
    if (!cont(1) || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F)) return {0xFFFD, 1, false};
    if (!cont(2)) return {0xFFFD, 2, false};
    if (!cont(3)) return {0xFFFD, 3, false};
    return {(static_cast<char32_t>(c & 0x07) << 18) | (low6(1) << 12) | (low6(2) << 6) | low6(3), 4, true};
  }
  return {0xFFFD, 1, false};
}

// The sequence at `s[i]`, i < s.size().
inline Utf8Step decode_utf8(std::string_view s, std::size_t i) noexcept {
  return decode_utf8(reinterpret_cast<const std::uint8_t*>(s.data()) + i, s.size() - i);
}

inline bool valid_utf8(const std::uint8_t* p, std::size_t n) noexcept {
  const std::uint8_t* end = p + n;
  while (p < end) {
    // ASCII fast path, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t block;
      std::memcpy(&block, p, 8);
      if (block & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const Utf8Step step = decode_utf8(p, static_cast<std::size_t>(end - p));
    if (!step.valid) return false;
    p += step.length;
  }
  return true;
}

inline bool valid_utf8(std::string_view s) noexcept {
  return valid_utf8(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Appends the encoding of `cp` (at most U+10FFFF).
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The bytes with each maximal ill-formed subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace zud::text
