// What every C boundary function shares: argument reading, the last error and
// the fault guard.
#pragma once

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "zud/client/error.hpp"

namespace zud::api {

using client::Error;
using client::ErrorKind;

template <class T>
using Result = std::variant<T, Error>;

// A broken internal invariant. Thrown only for faults; the fault guard
// catches it at the boundary.
class Fault : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Reads a NUL-terminated argument: "{name} is a nullptr" or
// "{name} contains invalid UTF-8" (InvalidArgument), else the borrowed text.
Result<std::string_view> read_c_string_argument(const char* text, std::string_view name);

// Logs the error and stores its JSON text in the calling thread's slot.
void set_last_error(Error error);

// {"kind":"...","message":"..."} without any whitespace.
std::string error_json(const Error& error);

void report_fault(const char* function, const char* what) noexcept;

// Runs `body`; a fault is reported on standard error and the result is the
// value-initialised result (null), with the last error left untouched.
template <class F>
auto fault_guard(const char* function, F&& body) noexcept -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  try {
    return body();
  } catch (const std::exception& e) {
    report_fault(function, e.what());
  } catch (...) {
    report_fault(function, "unknown fault");
  }
  if constexpr (!std::is_void_v<R>) return R{};
}

}  // namespace zud::api
