// The frame that every api_* operation function runs in:
//   fault guard -> handle -> params -> request record -> client call on the
//   handle's runtime inside the operation's span -> result text,
// with every Error on the way stored as the thread's last error.
//
// An operation is a struct in zud::api::ops, named after its C function
// without "api_" (zud_adevoded_operations.h lists them all), with
//   using Method = proto::methods::...;     // the remote method
//   using Request = <JSON request record>;  // only where it takes params
//   using Collector = <collector>;          // gathers the response (zud/client/collect.hpp)
//   static void write(json::Writer&, const Collector::Value&);  // or returns bool
// and optionally
//   static constexpr bool traced = false;   // the call opens no span of its own
//   static asio::awaitable<Result<Value>> call(client::BoreholeClient&, Method::Request);
//                                           // in place of the generic call with Collector;
//                                           // it may take the request record (Request&&)
//                                           // instead, when it needs more than the message
// The request record becomes the message through to_message (records/requests.hpp);
// an operation without params sends the empty request.
#pragma once

#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "lib/boundary.hpp"
#include "lib/handle.hpp"
#include "zar_ovadevi_zizezi/runtime.hpp"
#include "zud/json/buffer.hpp"
#include "zud/json/writer.hpp"
#include "records/requests.hpp"
#include "zud/client/collect.hpp"
#include "zur_erovur/tracing.hpp"

namespace zud::api {

inline constexpr std::string_view kClientTarget = "zud_adevoded_client";

// Writes `value` with `write` into a buffer of 128 bytes that becomes the
// returned text (release with api_free_string).
template <class Value, class Write>
Result<char*> encode_json_result(const Value& value, Write&& write) {
  json::Buffer out(128);
  json::Writer writer(out);
  if constexpr (std::is_same_v<std::invoke_result_t<Write, json::Writer&, const Value&>, bool>) {
    if (!write(writer, value)) return Error{ErrorKind::Internal, "Error decoding value to json string."};
  } else {
    write(writer, value);
  }
  // Only raw bytes can bring a NUL byte in; escaped text never holds one.
  if (writer.wrote_raw() && std::memchr(out.data(), '\0', out.size()) != nullptr) {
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

namespace asio = boost::asio;

inline constexpr const char* kRuntimeInRuntime =
    "Cannot start a runtime from within a runtime. This happens because a function (like `block_on`) "
    "attempted to block the current thread while the thread is being used to drive asynchronous tasks.";

// Runs `call` to completion with the calling thread waiting: the call itself
// runs on this thread, the runtime's workers drive the connection. Refused
// as a fault on a thread that already drives a runtime.
template <class T>
T run_call_on_runtime(zar_ovadevi_zizezi::Runtime& runtime, asio::awaitable<T> call) {
  if (zar_ovadevi_zizezi::Runtime::on_worker_thread() || zar_ovadevi_zizezi::Runtime::current() != nullptr) {
    throw Fault(kRuntimeInRuntime);
  }
  return zar_ovadevi_zizezi::run_on_runtime(runtime, std::move(call));
}

namespace detail {

template <class Op>
concept HasOwnCall = requires { &Op::call; };

template <class Op>
constexpr bool traced() {
  if constexpr (requires { Op::traced; }) {
    return Op::traced;
  } else {
    return true;
  }
}

template <class Op, class Record>
concept CallTakesRecord = requires(client::BoreholeClient& client, Record&& record) {
  Op::call(client, std::move(record));
};

// The protocol request: the record's message, or the empty request.
template <class Op, class... Record>
typename Op::Method::Request make_message(Record&&... record) {
  if constexpr (sizeof...(Record) == 0) {
    return {};
  } else {
    return to_message(std::move(record)...);
  }
}

template <class Op, class... Record>
auto run_client_call(client::BoreholeClient& client, Record&&... record) {
  if constexpr (sizeof...(Record) == 1 && (CallTakesRecord<Op, Record> && ...)) {
    return Op::call(client, std::move(record)...);
  } else if constexpr (HasOwnCall<Op>) {
    return Op::call(client, make_message<Op>(std::move(record)...));
  } else {
    return client::collect<typename Op::Method>(client, make_message<Op>(std::move(record)...),
                                                typename Op::Collector{});
  }
}

// Steps from the call on; the span, when the operation has one, is current
// for the whole call, which runs on this thread only. The message is built
// inside it.
template <class Op, class... Record>
char* call_and_write(const char* name, ClientHandle& handle, Record&&... record) {
  auto outcome = [&] {
    auto span = traced<Op>() ? operation_span(name) : zur_erovur::Span{};
    auto entered = span.enter();
    return run_call_on_runtime(handle_runtime(handle), run_client_call<Op>(handle_client(handle), std::move(record)...));
  }();
  if (auto* error = std::get_if<Error>(&outcome)) return finish_operation(std::move(*error));
  return finish_operation(encode_json_result(std::get<0>(outcome), Op::write));
}

}  // namespace detail

// The body of api_<name> for an operation that takes params.
template <class Op>
char* run_operation(const char* name, const char* function, ClientHandle* handle, const char* params) {
  return fault_guard(function, [&]() -> char* {
    if (handle == nullptr) return finish_operation(client_is_null());
    auto text = read_c_string_argument(params, "params");
    if (auto* error = std::get_if<Error>(&text)) return finish_operation(std::move(*error));
    auto request = read_request<typename Op::Request>(std::get<std::string_view>(text));
    if (!request) return finish_operation(params_unreadable());
    return detail::call_and_write<Op>(name, *handle, std::move(*request));
  });
}

// The body of api_<name> for an operation without params.
template <class Op>
char* run_operation(const char* name, const char* function, ClientHandle* handle) {
  static_assert(!requires { typename Op::Request; }, "an operation with a request record takes params");
  return fault_guard(function, [&]() -> char* {
    if (handle == nullptr) return finish_operation(client_is_null());
    return detail::call_and_write<Op>(name, *handle);
  });
}

}  // namespace zud::api
