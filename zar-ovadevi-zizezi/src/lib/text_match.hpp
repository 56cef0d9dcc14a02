// Small text helpers of the proxy settings and URI code.
#pragma once

#include <string_view>

namespace zar_ovadevi_zizezi::detail {

// Strips Unicode White_Space from both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace zar_ovadevi_zizezi::detail
