/*
 * Keeps each thread's newest boundary error as JSON text of the form {"kind","message"}.
 * set_last_error logs the error, renders it and replaces the thread-local slot, which frees the
 * previous text with std::free. api_last_error lends out the slot's pointer. error_json renders
 * the same shape into a std::string.
 */
#include <cstdlib>
#include <memory>

#include "../lib/boundary.hpp"
#include "zud/json/escape.hpp"
#include "zud_adevoded_api.h"
#include "zur_erovur/tracing.hpp"

namespace zud::api {

namespace {
struct FreeDeleter {
  void operator()(char* p) const noexcept { std::free(p); }
};
// LAST_ERROR: the calling thread's newest failure, as error JSON text.
thread_local std::unique_ptr<char, FreeDeleter> LAST_ERROR;

// Only the message goes through JSON escaping; the kind name is appended raw, so it must need
// none.
void write_error_json(json::Buffer& out, const Error& error) {
  out.append("{\"kind\":\"");
  out.append(client::error_kind_name(error.kind));
  out.append("\",\"message\":");
  json::append_json_string(out, error.message);
  out.push_back('}');
}
}  // namespace

std::string error_json(const Error& error) {
  json::Buffer buf;
  write_error_json(buf, error);
  return std::string(buf.view());
}

void set_last_error(Error error) {
  ZE_EVENT(zur_erovur::Level::Error, "zud_adevoded_api::error", "",
           ({{"message", zur_erovur::Debug{client::debug_text(error)}}}));
  json::Buffer buf(128);
  write_error_json(buf, error);
  LAST_ERROR.reset(buf.release_c_string());
}

}  // namespace zud::api

// Null until the calling thread stores an error. The slot still owns the text, so it must not go
// to api_free_string, and the next error on this thread invalidates it.
extern "C" const char* api_last_error(void) { return zud::api::LAST_ERROR.get(); }
