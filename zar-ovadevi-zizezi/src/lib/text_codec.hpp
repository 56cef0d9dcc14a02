// Small text helpers of the proxy and certificate code.
#pragma once

#include <string>
#include <string_view>

namespace zar_ovadevi_zizezi::detail {

bool is_valid_utf8(std::string_view bytes);
// Replaces every maximal invalid UTF-8 subsequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Decodes %XX escapes (either case); a '%' without two hex digits stays as is.
std::string percent_decode(std::string_view text);
// Standard Base64 alphabet, '=' padding, no line breaks.
std::string base64_encode(std::string_view bytes);
// Strips Unicode White_Space from both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace zar_ovadevi_zizezi::detail
