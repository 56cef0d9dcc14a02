/*
 * Turns failures into the client's Error values and their text. error_kind_name and debug_text
 * render an Error, and IoError::display_text renders an OS error code. map_status_to_error and
 * both make_internal_error overloads log an error-level event under kTarget before building the
 * Error they return.
 */
#include "zud/client/error.hpp"

#include <cstring>

#include "zur_erovur/tracing.hpp"

namespace zud::client {

namespace ze = zur_erovur;
constexpr std::string_view kTarget = "zud_adevoded_client";

std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return "NotFound";
    case ErrorKind::InvalidArgument: return "InvalidArgument";
    case ErrorKind::Internal: return "Internal";
  }
  // Covers values outside the three enumerators, which the switch does not handle.
  return "Internal";
}

std::string debug_text(const Error& error) {
  std::string out = "Error { kind: ";
  out += error_kind_name(error.kind);
  out += ", message: ";
  zar_ovadevi_zizezi::append_debug_quoted(out, error.message);
  out += " }";
  return out;
}

std::string IoError::display_text() const {
  // The description is used only when os_code is 0 and the description is non-empty. Otherwise the
  // system text is used, so code 2 gives "<text> (os error 2)", and code 0 with an empty
  // description gives the text for 0.
  if (os_code == 0 && !description.empty()) return description;
  char buf[256];
  // GNU strerror_r returns the text, which may or may not be in `buf`.
  const char* text = strerror_r(os_code, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(os_code) + ")";
}

Error map_status_to_error(zar_ovadevi_zizezi::Status status) {
  ZE_EVENT(ze::Level::Error, kTarget, "", ({{"status", ze::Debug{status.debug_text()}}}));
  // Only InvalidArgument and NotFound keep their kind; every other status code becomes Internal.
  ErrorKind kind = ErrorKind::Internal;
  if (status.code == zar_ovadevi_zizezi::StatusCode::InvalidArgument) kind = ErrorKind::InvalidArgument;
  if (status.code == zar_ovadevi_zizezi::StatusCode::NotFound) kind = ErrorKind::NotFound;
  return Error{kind, std::move(status.message)};
}

Error make_internal_error(std::string_view text) {
  ZE_EVENT(ze::Level::Error, kTarget, "", ({{"error", std::string(text)}}));
  return Error{ErrorKind::Internal, std::string(text)};
}

Error make_internal_error(IoError error) {
  // The same text goes both to the logged event and to the returned message.
  std::string text = error.display_text();
  ZE_EVENT(ze::Level::Error, kTarget, "", ({{"error", text}}));
  return Error{ErrorKind::Internal, std::move(text)};
}

}  // namespace zud::client
