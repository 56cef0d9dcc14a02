/*
 * Checks NUL-terminated C arguments and turns them into borrowed UTF-8 views, prints faults to
 * standard error, and frees strings the API handed out.
 */
#include "boundary.hpp"

#include <cstdlib>

#include "zud/text/utf8.hpp"
#include "zud_adevoded_api.h"

namespace zud::api {


Result<std::string_view> read_c_string_argument(const char* text, std::string_view name) {
  if (text == nullptr) return Error{ErrorKind::InvalidArgument, std::string(name) + " is a nullptr"};
  // The view borrows the caller's memory and is valid only while that argument stays alive.
  std::string_view view(text);
  if (!text::valid_utf8(view)) {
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
