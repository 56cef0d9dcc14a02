/*
 * Lower-cases UTF-8 text and reads environment variables as UTF-8. Case questions beyond ASCII go
 * to a lazily created C.UTF-8 locale, and ASCII-only rules apply when that locale cannot be
 * created.
 */
#include "env_text.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdlib>
#include <vector>

#include "zud/text/utf8.hpp"

namespace zur_erovur {
namespace {

locale_t utf8_locale() {
  // Created once on first use and then shared. It is null when the system has no C.UTF-8 locale,
  // which both helpers below check.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

bool is_cased_letter(char32_t c) {
  locale_t loc = utf8_locale();
  if (loc == static_cast<locale_t>(nullptr)) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // A letter counts as cased when it is alphabetic and lower- or upper-casing changes it, so
  // letters without case return false.
  return iswalpha_l(static_cast<wint_t>(c), loc) &&
         (towlower_l(static_cast<wint_t>(c), loc) != static_cast<wint_t>(c) ||
          towupper_l(static_cast<wint_t>(c), loc) != static_cast<wint_t>(c));
}

char32_t simple_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  locale_t loc = utf8_locale();
  if (loc == static_cast<locale_t>(nullptr)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

}  // namespace

std::optional<std::string> env_unicode(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !zud::text::valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

std::string unicode_lowercase(std::string_view s) {
  std::vector<char32_t> cps;
  // Everything is decoded up front because the sigma rule needs the code points on both sides.
  for (std::size_t i = 0; i < s.size();) {
    const zud::text::Utf8Step step = zud::text::decode_utf8(s, i);
    cps.push_back(step.code_point);
    i += step.length;
  }
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    if (c == 0x0130) {  // capital I with dot above: "i" and a combining dot
      zud::text::append_utf8(out, 'i');
      zud::text::append_utf8(out, 0x0307);
    } else if (c == 0x03A3) {  // capital sigma: final form at the end of a word
      bool before = i > 0 && is_cased_letter(cps[i - 1]);
      bool after = i + 1 < cps.size() && is_cased_letter(cps[i + 1]);
      // Example: in ΟΔΟΣ the last Σ follows a cased letter and ends the text, giving ς; a Σ
      // followed by a letter gives σ.
      zud::text::append_utf8(out, before && !after ? 0x03C2 : 0x03C3);
    } else {
      zud::text::append_utf8(out, simple_lower(c));
    }
  }
  return out;
}

}  // namespace zur_erovur
