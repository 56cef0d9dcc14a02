// The status that ends a gRPC call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zar_ovadevi_zizezi {

enum class StatusCode : std::int32_t {
  Ok = 0,
  Cancelled = 1,
  Unknown = 2,
  InvalidArgument = 3,
  DeadlineExceeded = 4,
  NotFound = 5,
  AlreadyExists = 6,
  PermissionDenied = 7,
  ResourceExhausted = 8,
  FailedPrecondition = 9,
  Aborted = 10,
  OutOfRange = 11,
  Unimplemented = 12,
  Internal = 13,
  Unavailable = 14,
  DataLoss = 15,
  Unauthenticated = 16,
};

std::string_view status_code_name(StatusCode code);

struct Status {
  StatusCode code = StatusCode::Ok;
  std::string message;
  std::string details;  // raw bytes of grpc-status-details-bin, if any
  std::vector<std::pair<std::string, std::string>> metadata;  // trailing metadata

  // Debug text, e.g. Status { code: NotFound, message: "x", details: [], metadata: {} }
  std::string debug_text() const;
};

// Writes `text` between quotation marks with the debug escapes (tab, CR, LF,
// NUL, quote and backslash as two characters)
// and \u{hex} for every other control or non-printable character.
void append_debug_quoted(std::string& out, std::string_view text);

// Writes `text` as a line that shows as it is, unquoted: the same escapes for
// controls and non-printable characters, each ill-formed UTF-8 subpart as
// U+FFFD.
void append_debug_escaped(std::string& out, std::string_view text);

}  // namespace zar_ovadevi_zizezi
