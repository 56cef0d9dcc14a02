// The network channel: one HTTP/2 connection to the service (TCP, optional
// proxy, TLS with ALPN "h2"), shared by every copy of the channel, carrying
// many concurrent request streams.
//
// Connection loss: a channel never fails forever. When its connection has
// ended (peer closed it, a read or write failed, or the peer sent GOAWAY),
// calls already running on it end with status Unavailable, and the next
// readiness check (`poll_ready`, which every call makes first) makes one
// fresh connection attempt through the same proxy and TLS settings. If that
// attempt fails, that call fails its readiness check ("Service was not
// ready: transport error"); the call after it tries again. There is no
// back-off and no automatic retry of a call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "zar_ovadevi_zizezi/proxy.hpp"
#include "zar_ovadevi_zizezi/report.hpp"
#include "zar_ovadevi_zizezi/runtime.hpp"

namespace zar_ovadevi_zizezi {

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

// One request as the channel sends it. The channel adds the pseudo-headers
// (:method POST, :scheme, :path, :authority); `headers` go after them in order.
struct HttpRequest {
  std::string path;
  Headers headers;
  std::string body;
};

// The response headers of a stream.
struct ResponseHead {
  int status = 0;
  Headers headers;
  bool end_of_stream = false;  // the headers ended the stream (no body, no trailers)
};

namespace body_event {
struct Data {
  std::string bytes;
};
// The body ended normally; trailers may be empty.
struct End {
  Headers trailers;
};
// The stream or its connection failed.
struct Failed {
  std::string text;
};
}  // namespace body_event
using BodyEvent = std::variant<body_event::Data, body_event::End, body_event::Failed>;

namespace detail {
class StreamState;
class ChannelCore;
}  // namespace detail

// The receiving side of one request. Move-only; dropping it before the end
// resets the stream.
class ResponseStream {
 public:
  explicit ResponseStream(std::shared_ptr<detail::StreamState> state);
  ResponseStream(ResponseStream&&) noexcept;
  ResponseStream& operator=(ResponseStream&&) noexcept;
  ~ResponseStream();

  // Waits for the response headers; the report's text is the transport failure.
  asio::awaitable<Outcome<ResponseHead>> head();
  // Waits for the next body event: every body byte received so far in one
  // Data, or the end. After End or Failed, keeps returning it.
  asio::awaitable<BodyEvent> next();
  // Resets the stream if it is still open.
  void cancel();

 private:
  friend class ResponseStreamTestPeer;  // reads the stream's state in tests
  std::shared_ptr<detail::StreamState> state_;
};

// A handle to the channel; copies share one connection.
class Channel {
 public:
  explicit Channel(std::shared_ptr<detail::ChannelCore> core) : core_(std::move(core)) {}

  // Succeeds at once while the connection is usable; otherwise makes one
  // fresh connection attempt (see the file comment). The error's message is
  // the display text of the failure.
  asio::awaitable<std::optional<Report>> poll_ready();
  // Sends the request on the current connection; nothing waits here.
  ResponseStream call(HttpRequest request);

 private:
  friend class ChannelTestPeer;  // watches and drops the connection in tests
  std::shared_ptr<detail::ChannelCore> core_;
};

// The boxed channel service through which the service client sends every
// request: readiness, call, copy. The release slot is the destructor.
class ChannelService {
 public:
  virtual ~ChannelService() = default;
  virtual asio::awaitable<std::optional<Report>> poll_ready() = 0;
  virtual ResponseStream call(HttpRequest request) = 0;
  virtual std::unique_ptr<ChannelService> clone_box() const = 0;
};

// The channel as the client's channel service; `call` is where the trace
// context of the current span is added to the request.
class TracedChannel final : public ChannelService {
 public:
  explicit TracedChannel(Channel channel) : channel_(std::move(channel)) {}
  asio::awaitable<std::optional<Report>> poll_ready() override;
  ResponseStream call(HttpRequest request) override;
  std::unique_ptr<ChannelService> clone_box() const override;

 private:
  Channel channel_;
};

// The channel as a channel service that adds nothing to the requests (for
// the telemetry exporter, whose own requests carry no trace context).
class DirectChannel final : public ChannelService {
 public:
  explicit DirectChannel(Channel channel) : channel_(std::move(channel)) {}
  asio::awaitable<std::optional<Report>> poll_ready() override;
  ResponseStream call(HttpRequest request) override;
  std::unique_ptr<ChannelService> clone_box() const override;

 private:
  Channel channel_;
};

// Builds and connects the service channel "https://{host}:{port}": TLS with
// host as server name, the certificate file's certificates (or the system
// roots) as trust, the proxy resolved from `proxy`. Every failure's
// top-level text is one of the fixed texts ("transport error", a URI parser
// message, a certificate-file message, "failed to parse header value").
asio::awaitable<Outcome<Channel>> create_channel(std::shared_ptr<Runtime> runtime, std::string_view host,
                                                 std::uint16_t port, std::optional<std::string_view> cert_file,
                                                 ProxyConfig proxy);

// Connects a channel to an endpoint URI without any proxy: "http://host:port"
// speaks HTTP/2 in clear (prior knowledge), "https://host:port" uses TLS with
// the system roots. For the telemetry exporter.
asio::awaitable<Outcome<Channel>> create_endpoint_channel(std::shared_ptr<Runtime> runtime,
                                                          std::string_view endpoint);

// The user agent sent with every gRPC request.
inline constexpr std::string_view kUserAgent = "zud-adevoded-client/3.18.1";

}  // namespace zar_ovadevi_zizezi
