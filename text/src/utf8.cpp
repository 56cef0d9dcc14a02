/*
 * Rebuilds bytes as well-formed UTF-8: valid sequences are copied, and each ill-formed subpart
 * becomes U+FFFD.
 */
#include "zud/text/utf8.hpp"

namespace zud::text {

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = decode_utf8(bytes, i);
    if (step.valid) {
      out.append(bytes.substr(i, step.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += step.length;
  }
  return out;
}

}  // namespace zud::text
