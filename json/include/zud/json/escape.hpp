// JSON string escaping shared by every JSON text the system writes.
#pragma once

#include <cstddef>
#include <string_view>

#include "zud/json/buffer.hpp"

namespace zud::json {

// Appends `text` as a JSON string (with the quotes): ", \, \b, \f, \n, \r, \t
// take their two-character escapes, other characters below U+0020 take \u00xx
// with lowercase hex digits, everything else is copied byte for byte.
void append_json_string(Buffer& out, std::string_view text);

namespace detail {
// Copies [p, p + n) to dst up to the first byte that needs an escape (below
// 0x20, '"' or '\') and returns its index, or n when there is none. dst has
// room for n bytes; bytes from the returned index on may be written too.
// copy_clean_prefix is what the writer uses; the others are the variants it
// chooses from, exposed so that tests hold them all to the same answers.
std::size_t copy_clean_prefix(const char* p, std::size_t n, char* dst) noexcept;
std::size_t copy_clean_prefix_portable(const char* p, std::size_t n, char* dst) noexcept;
#if defined(__SSE2__)
std::size_t copy_clean_prefix_sse2(const char* p, std::size_t n, char* dst) noexcept;
#endif
}  // namespace detail

}  // namespace zud::json
