// The C API's texts taken as strings in tests.
#pragma once

#include <string>

#include "zud_adevoded_api.h"

namespace zud::testing {

// The text a C API function returned, released; "<null>" for null.
inline std::string take(char* text) {
  if (text == nullptr) return "<null>";
  std::string out(text);
  api_free_string(text);
  return out;
}

// The calling thread's last error; "<none>" when it has none.
inline std::string last_error() {
  const char* e = api_last_error();
  return e ? e : "<none>";
}

// An error's JSON text as the C API writes it.
inline std::string error_json(const std::string& kind, const std::string& message) {
  return R"({"kind":")" + kind + R"(","message":")" + message + "\"}";
}

}  // namespace zud::testing
