#include "zud/json/escape.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zud::json {

namespace {
// 0: copy as is; 'u': \u00xx; otherwise the escape letter.
constexpr std::array<char, 256> make_table() {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['"'] = '"';
  t['\\'] = '\\';
  t['\b'] = 'b';
  t['\f'] = 'f';
  t['\n'] = 'n';
  t['\r'] = 'r';
  t['\t'] = 't';
  return t;
}
constexpr auto kEscape = make_table();
constexpr char kHex[] = "0123456789abcdef";

// Words of 4 or 8 bytes scanned as a whole: the high bit of each byte that is
// below 0x20, '"' or '\'. A borrow can also mark bytes above a marked one,
// never below, so the lowest mark is exact.
template <class Word>
inline Word escape_marks(Word x) noexcept {
  constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF;
  constexpr Word high = ones * 0x80;
  const Word quote = x ^ (ones * '"');
  const Word backslash = x ^ (ones * '\\');
  const Word control = (x - ones * 0x20) & ~x;
  const Word zero_quote = (quote - ones) & ~quote;
  const Word zero_backslash = (backslash - ones) & ~backslash;
  return (control | zero_quote | zero_backslash) & high;
}

// Copies one word from p to dst; returns the index of its first byte that needs
// an escape, or the word's size when none does.
template <class Word>
inline std::size_t copy_word(const char* p, char* dst) noexcept {
  Word x;
  std::memcpy(&x, p, sizeof x);
  std::memcpy(dst, &x, sizeof x);
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof x == 8) x = __builtin_bswap64(x);
    else x = __builtin_bswap32(x);
  }
  const Word marks = escape_marks(x);
  return marks == 0 ? sizeof x : static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

template <class Word>
inline std::size_t copy_clean_in_words(const char* p, std::size_t n, char* dst) noexcept {
  constexpr std::size_t w = sizeof(Word);
  std::size_t i = 0;
  for (; i + w <= n; i += w) {
    const std::size_t k = copy_word<Word>(p + i, dst + i);
    if (k != w) return i + k;
  }
  if (i == n) return n;
  // The last word, read again from n - w: the bytes before i are known to be clean.
  const std::size_t k = copy_word<Word>(p + n - w, dst + n - w);
  return k == w ? n : n - w + k;
}

// Shorter than 8 bytes: two overlapping 4-byte words, or single bytes.
inline std::size_t copy_clean_under_8(const char* p, std::size_t n, char* dst) noexcept {
  if (n >= 4) return copy_clean_in_words<std::uint32_t>(p, n, dst);
  for (std::size_t i = 0; i < n; ++i) {
    if (kEscape[static_cast<unsigned char>(p[i])] != 0) return i;
    dst[i] = p[i];
  }
  return n;
}

inline std::size_t copy_clean_portable(const char* p, std::size_t n, char* dst) noexcept {
  if (n < 8) return copy_clean_under_8(p, n, dst);
  return copy_clean_in_words<std::uint64_t>(p, n, dst);
}

#if defined(__SSE2__)
// 0xFF in each byte below 0x20, '"' or '\'.
inline __m128i escape_bytes_16(__m128i v) noexcept {
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));  // unsigned order as signed order
  const __m128i control = _mm_cmplt_epi8(_mm_xor_si128(v, flip), _mm_set1_epi8(static_cast<char>(0x20 ^ 0x80)));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  return _mm_or_si128(control, _mm_or_si128(quote, backslash));
}

inline unsigned escape_marks_16(__m128i v) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(escape_bytes_16(v)));
}

inline std::size_t first_mark(unsigned marks) noexcept { return static_cast<std::size_t>(std::countr_zero(marks)); }

// Sixteen bytes at a time; at least sixteen.
std::size_t copy_clean_blocks(const char* p, std::size_t n, char* dst) noexcept {
  auto block = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), v);
    return escape_marks_16(v);
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    if (const unsigned m = block(i)) return i + first_mark(m);
  }
  if (i == n) return n;
  // The last sixteen bytes, read again from n - 16: those before i are known to be clean.
  const unsigned m = block(n - 16);
  return m == 0 ? n : n - 16 + first_mark(m);
}

// Shorter than sixteen bytes: the first and the last eight or four bytes as one block.
[[gnu::always_inline]] inline std::size_t copy_clean_under_16(const char* p, std::size_t n, char* dst) noexcept {
  if (n >= 8) {
    const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), head);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + n - 8), tail);
    const unsigned m = escape_marks_16(_mm_unpacklo_epi64(head, tail));
    if (m == 0) return n;
    return (m & 0xFF) != 0 ? first_mark(m) : n - 16 + first_mark(m);
  }
  if (n >= 4) {
    // The block's upper half is zeros, whose marks are dropped.
    std::int32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    std::memcpy(dst, &head, 4);
    std::memcpy(dst + n - 4, &tail, 4);
    const unsigned m = escape_marks_16(_mm_unpacklo_epi32(_mm_cvtsi32_si128(head), _mm_cvtsi32_si128(tail))) & 0xFF;
    if (m == 0) return n;
    return (m & 0x0F) != 0 ? first_mark(m) : n - 8 + first_mark(m);
  }
  return copy_clean_under_8(p, n, dst);
}

inline std::size_t copy_clean_sse2(const char* p, std::size_t n, char* dst) noexcept {
  return n >= 16 ? copy_clean_blocks(p, n, dst) : copy_clean_under_16(p, n, dst);
}

// At most 32 bytes: copies them all; true when none needs an escape.
[[gnu::always_inline]] inline bool copy_if_clean_up_to_32(const char* p, std::size_t n, char* dst) noexcept {
  if (n >= 16) {
    // The first and the last sixteen bytes, overlapping when n < 32.
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), tail);
    return _mm_movemask_epi8(_mm_or_si128(escape_bytes_16(head), escape_bytes_16(tail))) == 0;
  }
  return copy_clean_under_16(p, n, dst) == n;
}

// At most 64 bytes: copies them all; true when none needs an escape.
[[gnu::always_inline]] inline bool copy_if_clean_up_to_64(const char* p, std::size_t n, char* dst) noexcept {
  if (n <= 32) return copy_if_clean_up_to_32(p, n, dst);
  // The first and the last thirty-two bytes, overlapping when n < 64.
  const bool head = copy_if_clean_up_to_32(p, 32, dst);
  const bool tail = copy_if_clean_up_to_32(p + n - 32, 32, dst + n - 32);
  return head && tail;
}
#else
[[gnu::always_inline]] inline bool copy_if_clean_up_to_64(const char* p, std::size_t n, char* dst) noexcept {
  return copy_clean_portable(p, n, dst) == n;
}
#endif

inline std::size_t copy_clean(const char* p, std::size_t n, char* dst) noexcept {
#if defined(__SSE2__)
  return copy_clean_sse2(p, n, dst);
#else
  return copy_clean_portable(p, n, dst);
#endif
}

// Appends the rest of a string whose first byte needs an escape, and the closing quote.
void append_escaped(Buffer& out, const char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(p[i++]);
    const char e = kEscape[c];
    if (e == 'u') {
      const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(esc, sizeof esc);
    } else {
      const char esc[2] = {'\\', e};
      out.append(esc, sizeof esc);
    }
    const std::size_t run = copy_clean(p + i, n - i, out.prepare(n - i));
    out.commit(run);
    i += run;
  }
  out.push_back('"');
}

// Any text: grows the buffer as needed and writes the escapes.
[[gnu::noinline]] void append_string_general(Buffer& out, const char* p, std::size_t n) {
  char* w = out.prepare(n + 2);
  w[0] = '"';
  const std::size_t clean = copy_clean(p, n, w + 1);
  if (clean == n) {
    w[n + 1] = '"';
    out.commit(n + 2);
    return;
  }
  out.commit(clean + 1);
  append_escaped(out, p + clean, n - clean);
}

}  // namespace

namespace detail {

std::size_t copy_clean_prefix(const char* p, std::size_t n, char* dst) noexcept { return copy_clean(p, n, dst); }

std::size_t copy_clean_prefix_portable(const char* p, std::size_t n, char* dst) noexcept {
  return copy_clean_portable(p, n, dst);
}

#if defined(__SSE2__)
std::size_t copy_clean_prefix_sse2(const char* p, std::size_t n, char* dst) noexcept {
  return copy_clean_sse2(p, n, dst);
}
#endif

}  // namespace detail

void append_json_string(Buffer& out, std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  // Nearly every key and most values: short, nothing to escape, and the buffer
  // has room. Written without a call; otherwise nothing is kept of this try.
  if (n <= 64 && out.spare() >= 66) {
    char* w = out.prepare(n + 2);
    w[0] = '"';
    if (copy_if_clean_up_to_64(p, n, w + 1)) {
      w[n + 1] = '"';
      out.commit(n + 2);
      return;
    }
  }
  append_string_general(out, p, n);
}

}  // namespace zud::json
