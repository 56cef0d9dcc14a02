// How a channel reaches its service: TCP (directly or to a proxy), the proxy
// handshake, TLS with ALPN "h2", then the HTTP/2 connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "http2_connection.hpp"
#include "zar_ovadevi_zizezi/proxy.hpp"
#include "zar_ovadevi_zizezi/report.hpp"

namespace zar_ovadevi_zizezi::detail {

struct ProxyPlan {
  enum class Kind { Socks4, Socks5, Tunnel };
  Kind kind = Kind::Tunnel;
  bool has_scheme = true;
  std::string host;  // without brackets
  std::uint16_t port = 0;
  std::optional<Auth> socks_auth;
  std::optional<std::string> tunnel_auth;
};

// The longest one connection attempt may take, all of it together: TCP
// connect, proxy handshake, TLS handshake and the server's first SETTINGS.
// (Name resolution cannot be interrupted; it ends with the system resolver's
// own timeout.)
inline constexpr std::chrono::milliseconds kAttemptLimit{30'000};

struct ConnectPlan {
  std::string scheme;        // "https" or "http"
  std::string host;          // as given: TLS name, CONNECT target, SOCKS target
  std::string connect_host;  // host without IPv6 brackets, for TCP
  std::uint16_t port = 0;
  std::string authority;     // host ":" port
  std::shared_ptr<asio::ssl::context> tls;  // null for "http"
  std::optional<ProxyPlan> proxy;
  std::chrono::milliseconds attempt_limit = kAttemptLimit;  // for each attempt, the first and every reconnection
};

// One connection attempt, bounded by the plan's attempt limit; any failure
// reads "transport error" with the cause below it.
asio::awaitable<Outcome<std::shared_ptr<Http2Connection>>> connect(asio::io_context& context, const ConnectPlan& plan);

}  // namespace zar_ovadevi_zizezi::detail
