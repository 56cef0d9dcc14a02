/*
 * Copies the text byte by byte, replacing each '%' followed by two hex digits with the byte they
 * form.
 */
#include "zud/text/percent.hpp"

#include "zud/text/hex_digit.hpp"

namespace zud::text {

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // i + 2 < size ensures both digits exist, so "%4" at the end stays literal; "%41" gives 'A'.
    const int high = text[i] == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace zud::text
