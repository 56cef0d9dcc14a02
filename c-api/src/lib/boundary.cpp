#include "boundary.hpp"

#include <cstdlib>

#include "zud_adevoded_api.h"

namespace zud::api {

namespace {
bool is_valid_utf8(const unsigned char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (n - i < len) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}
}  // namespace

Result<std::string_view> read_c_string_argument(const char* text, std::string_view name) {
  if (text == nullptr) return Error{ErrorKind::InvalidArgument, std::string(name) + " is a nullptr"};
  std::string_view view(text);
  if (!is_valid_utf8(reinterpret_cast<const unsigned char*>(view.data()), view.size())) {
    return Error{ErrorKind::InvalidArgument, std::string(name) + " contains invalid UTF-8"};
  }
  return view;
}

void report_fault(const char* function, const char* what) noexcept {
  std::fprintf(stderr, "fault in %s: %s\nAny { .. }\n", function, what);
  std::fflush(stderr);
}

}  // namespace zud::api

extern "C" void api_free_string(char* text) {
  if (text == nullptr) return;
  text[0] = '\0';
  std::free(text);
}
