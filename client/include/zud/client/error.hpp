// The client error record and the routines that make it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zar_ovadevi_zizezi/status.hpp"

namespace zud::client {

enum class ErrorKind : std::uint8_t { NotFound = 0, InvalidArgument = 1, Internal = 2 };

std::string_view error_kind_name(ErrorKind kind);

struct Error {
  ErrorKind kind = ErrorKind::Internal;
  std::string message;
  bool operator==(const Error&) const = default;
};

// Error { kind: InvalidArgument, message: "params is a nullptr" }
std::string debug_text(const Error& error);

// An input/output failure: either reported by the operating system (`os_code`
// set) or made by the program itself (`description`).
struct IoError {
  int os_code = 0;
  std::string description;

  static IoError from_os(int code) { return IoError{code, {}}; }
  static IoError custom(std::string text) { return IoError{0, std::move(text)}; }
  // "No such file or directory (os error 2)", or the description.
  std::string display_text() const;
};

// Logs the status (ERROR, target zud_adevoded_client, field `status`) and
// maps code 3 to InvalidArgument, 5 to NotFound, everything else to Internal.
Error map_status_to_error(zar_ovadevi_zizezi::Status status);

// Both log the display text (ERROR, field `error`) and return it as an Internal error.
Error make_internal_error(std::string_view text);
Error make_internal_error(IoError error);

}  // namespace zud::client
