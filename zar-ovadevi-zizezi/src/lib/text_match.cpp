/*
 * Whitespace trimming and ASCII case-insensitive comparison, with UTF-8 decoding left to
 * zud::text::decode_utf8. Trimming returns a narrower view of the same bytes, and neither function
 * allocates.
 */
#include "text_match.hpp"

#include "zud/text/utf8.hpp"

namespace zar_ovadevi_zizezi::detail {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) {
  // Leading.
  while (!s.empty()) {
    const zud::text::Utf8Step step = zud::text::decode_utf8(s, 0);
    // Trimming stops at the first invalid sequence or non-space code point, so invalid bytes are
    // never removed.
    if (!step.valid || !is_white_space(step.code_point)) break;
    s.remove_prefix(step.length);
  }
  // Trailing: step back to the start of the last code point.
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
    const zud::text::Utf8Step step = zud::text::decode_utf8(s, start);
    if (!step.valid || step.length != s.size() - start || !is_white_space(step.code_point)) break;
    s.remove_suffix(step.length);
  }
  return s;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace zar_ovadevi_zizezi::detail
