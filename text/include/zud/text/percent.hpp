// Percent-decoding.
#pragma once

#include <string>
#include <string_view>

namespace zud::text {

// Decodes %XX escapes (hex digits of either case); a '%' without two hex
// digits after it stays as it is. The result may be any bytes.
std::string percent_decode(std::string_view text);

}  // namespace zud::text
