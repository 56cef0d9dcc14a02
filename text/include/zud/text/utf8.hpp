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
  std::uint8_t length;
  bool valid;
};

// `n` >= 1 bytes at `p`.
inline Utf8Step decode_utf8(const std::uint8_t* p, std::size_t n) noexcept {
  const std::uint8_t c = p[0];
  if (c < 0x80) return {c, 1, true};
  std::uint8_t need;
  char32_t cp;
  std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {0xFFFD, 1, false};
  }
  for (std::uint8_t k = 1; k <= need; ++k) {
    if (k >= n || p[k] < lo || p[k] > hi) return {0xFFFD, k, false};
    cp = (cp << 6) | (p[k] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return {cp, static_cast<std::uint8_t>(need + 1), true};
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
