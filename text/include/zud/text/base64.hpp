// Base64.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zud::text {

// Standard alphabet, '=' padding, no line breaks.
std::string base64_encode(std::string_view bytes);

// Standard or URL-safe alphabet (mixed as well), padded or not. Decoding ends
// at the first '='; bits that do not fill a byte are dropped. Nothing for any
// other character outside the alphabets, white space included.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace zud::text
