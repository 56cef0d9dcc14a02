// The gRPC call layer over a channel service: readiness, the request with
// its standard headers and one length-prefixed message, then a unary answer
// or a stream of messages ended by the status of the trailers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "zar_ovadevi_zizezi/channel.hpp"
#include "zar_ovadevi_zizezi/status.hpp"

namespace zar_ovadevi_zizezi {

// Largest received message accepted (the gRPC default), in bytes.
inline constexpr std::size_t kMaxReceiveMessageSize = 4 * 1024 * 1024;

struct GrpcRequest {
  std::string_view path;     // "/package.Service/Method"
  std::string message;       // the encoded request message, unframed
  Headers metadata;          // extra request metadata (normally empty)
};

// Prefixes `message` with the 5-byte gRPC frame header (flag 0, big-endian length).
std::string frame_message(std::string_view message);

// Decodes the percent-encoding of a grpc-message value; every invalid UTF-8
// sequence of the result becomes U+FFFD, so the text is always UTF-8.
std::string percent_decode_grpc_message(std::string_view text);

// The gRPC status for a non-200 HTTP response that carries no grpc-status.
Status status_from_http(int http_status);

// The messages of one response, read one at a time.
class GrpcStream {
 public:
  struct Message {
    std::string bytes;
  };
  // Next message, or the status that ended the stream (Ok at a normal end).
  using Item = std::variant<Message, Status>;

  explicit GrpcStream(ResponseStream response, std::size_t max_message = kMaxReceiveMessageSize)
      : response_(std::move(response)), max_message_(max_message) {}
  asio::awaitable<Item> next();

 private:
  ResponseStream response_;
  std::size_t max_message_;
  std::string buffer_;
  std::size_t offset_ = 0;
  std::optional<Status> finished_;
};

// Starts a call: readiness, the request, the response headers. A failure is
// the status the call ends with.
asio::awaitable<std::variant<GrpcStream, Status>> start_grpc_call(ChannelService& service, GrpcRequest request);

// Takes one received message; a status it returns ends the call with that
// status (the stream is reset).
using MessageHandler = std::function<std::optional<Status>(std::string&&)>;

// A unary call: the first message is handed to `on_message` as it arrives;
// further messages are read and dropped. The result is the status the call
// ended with: Ok after a message and an OK status, Internal "Missing response
// message." when none came, or the first failure (of `on_message` included).
asio::awaitable<Status> grpc_unary(ChannelService& service, GrpcRequest request, const MessageHandler& on_message);

// A unary call: the first message's bytes, or the status it ended with.
asio::awaitable<std::variant<std::string, Status>> grpc_unary(ChannelService& service, GrpcRequest request);

// A server-streaming call: every message is handed to `on_message` as it
// arrives; a status returned by it ends the call with that status (the
// stream is reset). The result is the final status (Ok at a normal end).
asio::awaitable<Status> grpc_server_streaming(ChannelService& service, GrpcRequest request,
                                              const MessageHandler& on_message);

}  // namespace zar_ovadevi_zizezi
