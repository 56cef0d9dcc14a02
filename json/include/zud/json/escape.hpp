// JSON string escaping shared by every JSON text the system writes.
#pragma once

#include <string_view>

#include "zud/json/buffer.hpp"

namespace zud::json {

// Appends `text` as a JSON string (with the quotes): ", \, \b, \f, \n, \r, \t
// take their two-character escapes, other characters below U+0020 take \u00xx
// with lowercase hex digits, everything else is copied byte for byte.
void append_json_string(Buffer& out, std::string_view text);

}  // namespace zud::json
