/*
 * Opens one connection for a ConnectPlan. connect races attempt against a timer set to the plan's
 * attempt_limit. attempt makes a TCP connection to the server or to the proxy, runs the proxy
 * handshake for the plan's proxy kind, adds TLS with ALPN "h2" when the plan has a TLS context,
 * and then exchanges HTTP/2 settings. The helpers return failure as text in an optional or a
 * variant, and attempt wraps that text in a single "transport error" report. Before each wait,
 * attempt writes to a step pointer owned by connect, so a timeout can name the stage that was
 * still pending.
 */
#include "connect.hpp"

#include <cstring>
#include <string_view>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "proxy_wire.hpp"
#include "server_name.hpp"

namespace zar_ovadevi_zizezi::detail {

namespace {
// Completion token that hands back the error code with the results instead of throwing, so each
// step can turn a failure into text.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

Report transport_error(std::string cause) { return Report("transport error").with_cause(std::move(cause)); }

// Returns nullopt on success, or else the failure text. async_connect tries the resolved endpoints
// in order until one accepts. A failure to turn off Nagle's algorithm afterwards is ignored,
// because the connection still works without it.
asio::awaitable<std::optional<std::string>> connect_tcp(tcp::socket& socket, const std::string& host,
                                                        std::uint16_t port) {
  tcp::resolver resolver(socket.get_executor());
  auto [rec, results] = co_await resolver.async_resolve(host, std::to_string(port), kTuple);
  if (rec) co_return "failed to resolve " + host + ": " + rec.message();
  auto [cec, endpoint] = co_await asio::async_connect(socket, results, kTuple);
  (void)endpoint;
  if (cec) co_return "tcp connect error: " + cec.message();
  boost::system::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  co_return std::nullopt;
}

// Sends `request`; `what` names it in the error text.
asio::awaitable<std::optional<std::string>> send(tcp::socket& socket, std::string_view request,
                                                 std::string_view what) {
  auto [ec, n] = co_await asio::async_write(socket, asio::buffer(request.data(), request.size()), kTuple);
  (void)n;
  if (ec) co_return std::string(what) + " failed: " + ec.message();
  co_return std::nullopt;
}

// Reads exactly as many bytes as `parse` asks for, until it grants or refuses.
// The result is the parser's value, or the error text.
template <class Parse>
auto receive(tcp::socket& socket, std::string_view what, Parse parse)
    -> asio::awaitable<std::variant<std::variant_alternative_t<1, decltype(parse(std::string_view{}))>, std::string>> {
  std::string received;
  for (;;) {
    // The first pass sees an empty view, so a parser for a fixed-size reply asks for its full
    // length straight away.
    auto reply = parse(std::string_view(received));
    if (auto* refused = std::get_if<Refused>(&reply)) co_return std::move(refused->reason);
    auto* incomplete = std::get_if<Incomplete>(&reply);
    // The reply is neither refused nor incomplete, so the parser's granted value is at index 1 of
    // its result.
    if (incomplete == nullptr) co_return std::move(std::get<1>(reply));
    const std::size_t have = received.size();
    // total is the full length wanted so far, not the missing part, and only the bytes past have
    // are read. For example, a parser that asks for 10 bytes while 2 are held makes async_read
    // wait for exactly 8 more.
    received.resize(incomplete->total);
    auto [ec, n] = co_await asio::async_read(socket, asio::buffer(received.data() + have, received.size() - have),
                                             kTuple);
    (void)n;
    if (ec) co_return std::string(what) + " failed: " + ec.message();
  }
}

template <class T>
std::optional<std::string> error_of(std::variant<T, std::string>& result) {
  if (auto* e = std::get_if<std::string>(&result)) return std::move(*e);
  return std::nullopt;
}

asio::awaitable<std::optional<std::string>> socks4a_handshake(tcp::socket& socket, const std::string& host,
                                                              std::uint16_t port) {
  // The target host goes to the proxy as given and is not resolved here.
  if (auto err = co_await send(socket, socks4a_request(host, port), "SOCKS4 request")) co_return err;
  auto reply = co_await receive(socket, "SOCKS4 reply", parse_socks4_reply);
  co_return error_of(reply);
}

asio::awaitable<std::optional<std::string>> socks5_handshake(tcp::socket& socket, const std::string& host,
                                                             std::uint16_t port, const std::optional<Auth>& auth) {
  // The greeting offers username/password only when the plan has credentials. The choice parser is
  // told the same, so it can check the proxy's pick against that offer.
  if (auto err = co_await send(socket, socks5_greeting(auth.has_value()), "SOCKS5 greeting")) co_return err;
  auto choice = co_await receive(socket, "SOCKS5 greeting reply",
                                 [&](std::string_view r) { return parse_socks5_choice(r, auth.has_value()); });
  if (auto err = error_of(choice)) co_return err;
  if (std::get<Socks5Method>(choice) == Socks5Method::UserPassword) {
    auto sub = socks5_password_request(*auth);
    // Building the sub-request can be refused before anything is sent, and its reason becomes the
    // error text.
    if (auto* refused = std::get_if<Refused>(&sub)) co_return std::move(refused->reason);
    if (auto err = co_await send(socket, std::get<std::string>(sub), "SOCKS5 authentication")) co_return err;
    auto status = co_await receive(socket, "SOCKS5 authentication reply", parse_socks5_password_reply);
    if (auto err = error_of(status)) co_return err;
  }
  auto req = socks5_connect_request(host, port);
  if (auto* refused = std::get_if<Refused>(&req)) co_return std::move(refused->reason);
  if (auto err = co_await send(socket, std::get<std::string>(req), "SOCKS5 request")) co_return err;
  auto reply = co_await receive(socket, "SOCKS5 reply", parse_socks5_reply);
  co_return error_of(reply);
}

asio::awaitable<std::optional<std::string>> tunnel_handshake(tcp::socket& socket, const std::string& host,
                                                             std::uint16_t port,
                                                             const std::optional<std::string>& auth) {
  // The reply length is not known in advance, so this loop reads whatever is available each time
  // instead of using receive's exact reads.
  if (auto err = co_await send(socket, connect_request_text(host, port, auth), "CONNECT request")) co_return err;
  // Takes in what comes, one read at a time, until the parser grants or refuses.
  std::string received;
  // Size of the first chunk read, passed to the parser. It stays 0 until that read has happened.
  std::size_t first_read = 0;
  for (;;) {
    auto reply = parse_connect_reply(received, first_read);
    if (auto* refused = std::get_if<Refused>(&reply)) co_return std::move(refused->reason);
    if (std::holds_alternative<Granted>(reply)) co_return std::nullopt;
    const std::size_t have = received.size();
    // up_to only caps the buffer. The read may return fewer bytes, and the resize after it trims
    // the string to what actually arrived.
    received.resize(std::get<NeedMore>(reply).up_to);
    auto [ec, n] =
        co_await socket.async_read_some(asio::buffer(received.data() + have, received.size() - have), kTuple);
    if (ec) {
      co_return ec == asio::error::eof ? "unexpected eof while tunneling" : "CONNECT reply failed: " + ec.message();
    }
    received.resize(have + n);
    if (first_read == 0) first_read = n;
  }
}

bool has_alpn_h2(SSL* ssl) {
  const unsigned char* proto = nullptr;
  unsigned int len = 0;
  SSL_get0_alpn_selected(ssl, &proto, &len);
  // True only when the server picked exactly the two-byte name h2. When nothing was selected, len
  // is 0 and the result is false.
  return len == 2 && std::memcmp(proto, "h2", 2) == 0;
}

std::string duration_text(std::chrono::milliseconds d) {
  // Whole seconds are shown in seconds and anything else in milliseconds: 30000 gives "30 s" and
  // 1500 gives "1500 ms".
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

// `step` names what the attempt is waiting for, for the report when it takes too long.
asio::awaitable<Outcome<std::shared_ptr<Http2Connection>>> attempt(asio::io_context& context, const ConnectPlan& plan,
                                                                   const char*& step) {
  tcp::socket socket(context);
  if (plan.proxy) {
    const ProxyPlan& proxy = *plan.proxy;
    if (!proxy.has_scheme) co_return transport_error("the proxy URI has no scheme");
    step = "the connection to the proxy";
    // TCP goes to the proxy's host and port. The plan's host and port are only the target named
    // inside the handshake.
    if (auto err = co_await connect_tcp(socket, proxy.host, proxy.port)) co_return transport_error("proxy: " + *err);
    step = "the proxy handshake";
    std::optional<std::string> err;
    switch (proxy.kind) {
      case ProxyPlan::Kind::Socks4: err = co_await socks4a_handshake(socket, plan.host, plan.port); break;
      case ProxyPlan::Kind::Socks5: err = co_await socks5_handshake(socket, plan.host, plan.port, proxy.socks_auth); break;
      case ProxyPlan::Kind::Tunnel: err = co_await tunnel_handshake(socket, plan.host, plan.port, proxy.tunnel_auth); break;
    }
    if (err) co_return transport_error(std::move(*err));
  } else {
    step = "the connection to the server";
    // Without a proxy, TCP uses connect_host, the form without IPv6 brackets, while TLS and the
    // authority keep the host as given.
    if (auto err = co_await connect_tcp(socket, plan.connect_host, plan.port)) co_return transport_error(std::move(*err));
  }

  std::unique_ptr<Transport> transport;
  if (!plan.tls) {
    transport = std::make_unique<Transport>(std::in_place_index<0>, std::move(socket));
  } else {
    transport = std::make_unique<Transport>(std::in_place_index<1>, std::move(socket), *plan.tls);
    auto& tls = std::get<1>(*transport);
    SSL* ssl = tls.native_handle();
    // ALPN list in wire form, a length byte followed by the name, offering h2 only.
    static const unsigned char kAlpn[] = {2, 'h', '2'};
    SSL_set_alpn_protos(ssl, kAlpn, sizeof kAlpn);
    expect_server_name(ssl, plan.host);
    step = "the TLS handshake";
    auto [hec] = co_await tls.async_handshake(asio::ssl::stream_base::client, kTuple);
    if (hec) {
      std::string cause = "TLS handshake failed: " + hec.message();
      // When certificate verification caused the failure, OpenSSL's verify text is appended after
      // the handshake error.
      if (const long verify = SSL_get_verify_result(ssl); verify != X509_V_OK) {
        cause += ": ";
        cause += X509_verify_cert_error_string(verify);
      }
      co_return transport_error(std::move(cause));
    }
    if (!has_alpn_h2(ssl)) co_return transport_error("the server did not select the ALPN protocol h2");
  }
  auto connection =
      std::make_shared<Http2Connection>(context, std::move(transport), plan.scheme, plan.authority);
  step = "the server's HTTP/2 settings";
  // The connection's own report is kept and wrapped under "transport error", like every other
  // failure here.
  if (auto err = co_await connection->handshake()) co_return std::move(*err).context("transport error");
  // The background loops start only after a successful handshake, so the handshake has the
  // transport to itself.
  connection->run();
  co_return connection;
}

}  // namespace

asio::awaitable<Outcome<std::shared_ptr<Http2Connection>>> connect(asio::io_context& context, const ConnectPlan& plan) {
  using namespace asio::experimental::awaitable_operators;
  const auto limit = plan.attempt_limit;
  // The timer is armed when it is constructed, so the limit counts from before the first network
  // step.
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // The first to finish wins and the other is cancelled; an attempt that is
  // cancelled while it waits for the network ends at once.
  const char* step = "";
  // step points only at string literals, which outlive the cancelled attempt, so the timeout text
  // can still read it. It stays empty until attempt sets it.
  auto first = co_await (attempt(context, plan, step) || timer.async_wait(asio::use_awaitable));
  // Index 1 means the timer won. For example, a 30000 ms limit reached during TLS reads "no
  // connection within 30 s: still waiting for the TLS handshake".
  if (first.index() == 1) {
    co_return transport_error("no connection within " + duration_text(limit) + ": still waiting for " + step);
  }
  co_return std::move(std::get<0>(first));
}

}  // namespace zar_ovadevi_zizezi::detail
