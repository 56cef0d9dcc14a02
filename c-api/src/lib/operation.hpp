// The frame that every api_* operation function runs in:
//   fault guard -> handle -> params -> request record -> client call on the
//   handle's runtime inside the operation's span -> result text,
// with every Error on the way stored as the thread's last error.
//
// An operation is a struct with
//   static constexpr const char* name;             // span and PHP method name
//   using Request = ...;                           // omitted by operations without params
//   static bool read(std::string_view text, Request& out);   // whole text, reading rules
//   static <awaitable Result<Value>> call(client::BoreholeClient&, Request);
//   static void write(json::Buffer& out, const Value& value);  // or returns bool
#pragma once

#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lib/boundary.hpp"
#include "zud/json/buffer.hpp"
#include "zur_erovur/tracing.hpp"

struct ClientHandle;

namespace zud::api {

inline constexpr std::string_view kClientTarget = "zud_adevoded_client";

// Writes `value` with `write` into a buffer of 128 bytes that becomes the
// returned text (release with api_free_string).
template <class Value, class Write>
Result<char*> encode_json_result(const Value& value, Write&& write) {
  json::Buffer out(128);
  if constexpr (std::is_same_v<std::invoke_result_t<Write, json::Buffer&, const Value&>, bool>) {
    if (!write(out, value)) return Error{ErrorKind::Internal, "Error decoding value to json string."};
  } else {
    write(out, value);
  }
  if (std::memchr(out.data(), '\0', out.size()) != nullptr) {
    return Error{ErrorKind::Internal, "Nul byte in decoded json string."};
  }
  return out.release_c_string();
}

// Hands a failure to the thread's last error and gives null, or the text.
inline char* finish_operation(Result<char*> outcome) {
  if (auto* error = std::get_if<Error>(&outcome)) {
    set_last_error(std::move(*error));
    return nullptr;
  }
  return std::get<char*>(outcome);
}

inline Error client_is_null() { return Error{ErrorKind::InvalidArgument, "client is a nullptr"}; }
inline Error params_unreadable() { return Error{ErrorKind::InvalidArgument, "params has an unexpected JSON format"}; }

// The operation's span: INFO, target zud_adevoded_client, named after it,
// no fields; disabled when no subscriber wants it.
inline zur_erovur::Span operation_span(const char* name) {
  return zur_erovur::Span::create(zur_erovur::Level::Info, kClientTarget, name);
}

}  // namespace zud::api
