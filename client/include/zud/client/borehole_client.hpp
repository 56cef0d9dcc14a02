// The service client of zud_adevoded.BoreholeService: typed unary and
// server-streaming calls over the boxed channel service, and the client
// constructor that connects it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "zar_ovadevi_zizezi/channel.hpp"
#include "zar_ovadevi_zizezi/grpc.hpp"
#include "zar_ovadevi_zizezi/proxy.hpp"
#include "zar_ovadevi_zizezi/runtime.hpp"
#include "zud/client/error.hpp"
#include "zud/proto/decode.hpp"
#include "zud/proto/methods.hpp"

namespace zud::client {

namespace net = zar_ovadevi_zizezi;
namespace asio = boost::asio;

template <class T>
using Result = std::variant<T, Error>;

// The status a message that cannot be decoded ends its call with.
inline net::Status decode_failure_status(const proto::MessageDecodeError& error) {
  return net::Status{net::StatusCode::Internal, error.status_message(), {}, {}};
}

// The messages of one accepted server-streaming call, decoded one at a time
// as they arrive. Dropping it before the end resets the stream.
template <class Method>
class ServerStream {
 public:
  using Response = typename Method::Response;

  // No stream: the call was answered with OK and no messages.
  explicit ServerStream(std::optional<net::GrpcStream> stream) : stream_(std::move(stream)) {}

  // The next message's bytes, not yet decoded; nothing when the stream ended
  // with OK; an Error when it ended with another status. Both ends are
  // final: next_message is not called again after them.
  asio::awaitable<Result<std::optional<std::string>>> next_message() {
    if (!stream_) co_return std::optional<std::string>{};
    auto item = co_await stream_->next();
    if (auto* status = std::get_if<net::Status>(&item)) {
      if (status->code == net::StatusCode::Ok) co_return std::optional<std::string>{};
      co_return map_status_to_error(std::move(*status));
    }
    co_return std::optional<std::string>(std::move(std::get<net::GrpcStream::Message>(item).bytes));
  }

  // A message decoded; a message that cannot be decoded ends the call as
  // the status of code 13 would.
  static Result<Response> decode(std::string_view bytes) {
    auto decoded = Method::decode(proto::as_bytes(bytes));
    if (auto* failure = std::get_if<proto::MessageDecodeError>(&decoded)) {
      return map_status_to_error(decode_failure_status(*failure));
    }
    return std::move(std::get<Response>(decoded));
  }

  // next_message and decode together; a decoding failure is final too.
  asio::awaitable<Result<std::optional<Response>>> next() {
    auto item = co_await next_message();
    if (auto* error = std::get_if<Error>(&item)) co_return std::move(*error);
    auto& bytes = std::get<std::optional<std::string>>(item);
    if (!bytes) co_return std::optional<Response>{};
    auto decoded = decode(*bytes);
    if (auto* error = std::get_if<Error>(&decoded)) co_return std::move(*error);
    co_return std::optional<Response>(std::move(std::get<Response>(decoded)));
  }

 private:
  std::optional<net::GrpcStream> stream_;
};

class BoreholeClient {
 public:
  explicit BoreholeClient(std::unique_ptr<net::ChannelService> service) : service_(std::move(service)) {}

  net::ChannelService& service() { return *service_; }

  // A unary call of `Method` (a descriptor of zud/proto/methods.hpp): the
  // decoded response, or the call's status mapped to an Error.
  template <class Method>
    requires(Method::kind == proto::MethodKind::Unary)
  asio::awaitable<Result<typename Method::Response>> unary(typename Method::Request request) {
    // The message is decoded as it arrives, so a decode failure is the call's
    // result even when the response goes wrong later.
    std::optional<typename Method::Response> response;
    net::Status status = co_await net::grpc_unary(
        *service_, make_request<Method>(request), [&](std::string&& bytes) -> std::optional<net::Status> {
          auto decoded = Method::decode(proto::as_bytes(bytes));
          if (auto* failure = std::get_if<proto::MessageDecodeError>(&decoded)) return decode_failure_status(*failure);
          response.emplace(std::move(std::get<typename Method::Response>(decoded)));
          return std::nullopt;
        });
    if (status.code != net::StatusCode::Ok) co_return map_status_to_error(std::move(status));
    co_return std::move(*response);
  }

  // Starts a server-streaming call of `Method`: readiness, the request and
  // the response headers. The stream once the response is accepted, or the
  // call's status mapped to an Error.
  template <class Method>
    requires(Method::kind == proto::MethodKind::ServerStreaming)
  asio::awaitable<Result<ServerStream<Method>>> start_server_streaming(typename Method::Request request) {
    auto started = co_await net::start_grpc_call(*service_, make_request<Method>(request));
    if (auto* status = std::get_if<net::Status>(&started)) {
      // A trailers-only answer with OK is an accepted stream without messages.
      if (status->code == net::StatusCode::Ok) co_return ServerStream<Method>(std::nullopt);
      co_return map_status_to_error(std::move(*status));
    }
    co_return ServerStream<Method>(std::move(std::get<net::GrpcStream>(started)));
  }

  // A server-streaming call of `Method`: each message is decoded as it
  // arrives and handed to `on_message(Response&&)`, which returns either
  // nothing (void) or std::optional<Error> (an Error stops the call and is
  // its result). The result is the Error that ended the call, if any.
  template <class Method, class OnMessage>
    requires(Method::kind == proto::MethodKind::ServerStreaming)
  asio::awaitable<std::optional<Error>> server_streaming(typename Method::Request request, OnMessage on_message) {
    using Response = typename Method::Response;
    auto started = co_await start_server_streaming<Method>(std::move(request));
    if (auto* error = std::get_if<Error>(&started)) co_return std::move(*error);
    auto& stream = std::get<ServerStream<Method>>(started);
    for (;;) {
      auto item = co_await stream.next();
      if (auto* error = std::get_if<Error>(&item)) co_return std::move(*error);
      auto& message = std::get<std::optional<Response>>(item);
      if (!message) co_return std::nullopt;
      if constexpr (std::is_void_v<std::invoke_result_t<OnMessage&, Response&&>>) {
        on_message(std::move(*message));
      } else {
        // Leaving resets the stream.
        if (auto error = on_message(std::move(*message))) co_return std::move(*error);
      }
    }
  }

 private:
  template <class Method>
  static net::GrpcRequest make_request(const typename Method::Request& request) {
    net::GrpcRequest out;
    out.path = Method::path;
    out.message.reserve(Method::encoded_size(request));
    Method::encode(request, out.message);
    return out;
  }

  std::unique_ptr<net::ChannelService> service_;
};

// The client constructor: telemetry start-up once per process (when
// `init_telemetry`), then the connected channel boxed as TracedChannel. A
// failure is an Internal error with the channel report's top-level text.
// Runs inside the span "new".
asio::awaitable<Result<BoreholeClient>> new_client(std::shared_ptr<net::Runtime> runtime, std::string_view host,
                                                   std::uint16_t port, std::optional<std::string_view> cert_file,
                                                   net::ProxyConfig proxy, bool init_telemetry);

// Runs `new_client` to completion on `runtime` while the calling thread
// waits. Throws RuntimeFault on a runtime worker thread.
Result<BoreholeClient> run_new_on_runtime(const std::shared_ptr<net::Runtime>& runtime, std::string_view host,
                                          std::uint16_t port, std::optional<std::string_view> cert_file,
                                          net::ProxyConfig proxy, bool init_telemetry);

}  // namespace zud::client
