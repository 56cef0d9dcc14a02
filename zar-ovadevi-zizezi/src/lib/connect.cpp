#include "connect.hpp"

#include <arpa/inet.h>
#include <dirent.h>

#include <variant>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "regular_file.hpp"

namespace zar_ovadevi_zizezi::detail {

namespace {
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

std::string openssl_error_text() {
  const unsigned long code = ERR_peek_last_error();
  if (code == 0) return "unknown TLS error";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

std::size_t store_size(SSL_CTX* ctx) {
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  return static_cast<std::size_t>(sk_X509_OBJECT_num(X509_STORE_get0_objects(store)));
}

// Adds every certificate of the PEM data to the store. Stops at the first
// block that is no certificate; returns that error's text when it was not
// simply the end of the data.
std::optional<std::string> add_pem_certificates(X509_STORE* store, std::string_view pem) {
  if (pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return "certificate data too large";
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return "out of memory";
  std::optional<std::string> error;
  for (;;) {
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (cert == nullptr) {
      const unsigned long err = ERR_peek_last_error();
      if (ERR_GET_LIB(err) != ERR_LIB_PEM || ERR_GET_REASON(err) != PEM_R_NO_START_LINE)
        error = "invalid certificate: " + openssl_error_text();
      break;
    }
    X509_STORE_add_cert(store, cert);  // a duplicate is not an error
    X509_free(cert);
  }
  ERR_clear_error();
  BIO_free(bio);
  return error;
}

// Calls `visit` with each directory of a ':'-separated list that can be opened.
template <class Visit>
void for_each_directory(const std::string& list, Visit visit) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string dir = list.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) continue;
    const bool go_on = visit(dir, d);
    closedir(d);
    if (!go_on) return;
  }
}

// True when some directory of the list holds a hashed certificate link
// ("xxxxxxxx.N"), the names OpenSSL looks up.
bool directory_has_hashed_certificates(const std::string& list) {
  bool found = false;
  for_each_directory(list, [&](const std::string&, DIR* d) {
    while (dirent* e = readdir(d)) {
      std::string_view name(e->d_name);
      if (name.size() >= 10 && name[8] == '.' &&
          name.substr(0, 8).find_first_not_of("0123456789abcdef") == std::string_view::npos &&
          name.substr(9).find_first_not_of("0123456789") == std::string_view::npos) {
        found = true;
        return false;
      }
    }
    return true;
  });
  return found;
}

// Adds the certificates of every regular file in the ':'-separated
// directories, whatever the files are called (OpenSSL's own lookup would only
// find hash-named links). Files that are no PEM certificates are skipped.
void add_directory_certificates(X509_STORE* store, const std::string& list) {
  for_each_directory(list, [&](const std::string& dir, DIR* d) {
    while (dirent* e = readdir(d)) {
      const std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      std::string error;
      if (auto content = read_regular_file(dir + "/" + e->d_name, error)) add_pem_certificates(store, *content);
    }
    return true;
  });
}

Report transport_error(std::string cause) { return Report("transport error").with_cause(std::move(cause)); }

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
    auto reply = parse(std::string_view(received));
    if (auto* refused = std::get_if<Refused>(&reply)) co_return std::move(refused->reason);
    auto* incomplete = std::get_if<Incomplete>(&reply);
    if (incomplete == nullptr) co_return std::move(std::get<1>(reply));
    const std::size_t have = received.size();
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
  if (auto err = co_await send(socket, socks4a_request(host, port), "SOCKS4 request")) co_return err;
  auto reply = co_await receive(socket, "SOCKS4 reply", parse_socks4_reply);
  co_return error_of(reply);
}

asio::awaitable<std::optional<std::string>> socks5_handshake(tcp::socket& socket, const std::string& host,
                                                             std::uint16_t port, const std::optional<Auth>& auth) {
  if (auto err = co_await send(socket, socks5_greeting(auth.has_value()), "SOCKS5 greeting")) co_return err;
  auto choice = co_await receive(socket, "SOCKS5 greeting reply",
                                 [&](std::string_view r) { return parse_socks5_choice(r, auth.has_value()); });
  if (auto err = error_of(choice)) co_return err;
  if (std::get<Socks5Method>(choice) == Socks5Method::UserPassword) {
    auto sub = socks5_password_request(*auth);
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
  if (auto err = co_await send(socket, connect_request_text(host, port, auth), "CONNECT request")) co_return err;
  // Takes in what comes, one read at a time, until the parser grants or refuses.
  std::string received;
  std::size_t first_read = 0;
  for (;;) {
    auto reply = parse_connect_reply(received, first_read);
    if (auto* refused = std::get_if<Refused>(&reply)) co_return std::move(refused->reason);
    if (std::holds_alternative<Granted>(reply)) co_return std::nullopt;
    const std::size_t have = received.size();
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
  return len == 2 && std::memcmp(proto, "h2", 2) == 0;
}
}  // namespace

namespace {
bool is_ipv6_literal(std::string_view host) {
  in6_addr addr{};
  return host.find('\0') == std::string_view::npos && inet_pton(AF_INET6, std::string(host).c_str(), &addr) == 1;
}

bool is_dns_name(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  if (name.back() == '.') name.remove_suffix(1);
  if (name.empty()) return false;
  bool all_numeric_last = false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('.', start), name.size());
    const std::string_view label = name.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    bool numeric = true;
    for (char c : label) {
      const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum && c != '-' && c != '_') return false;
      if (!(c >= '0' && c <= '9')) numeric = false;
    }
    all_numeric_last = numeric;
    start = end + 1;
  }
  return !all_numeric_last;
}
}  // namespace

bool is_valid_server_name(std::string_view host) {
  return is_ipv4_literal(host) || is_ipv6_literal(host) || is_dns_name(host);
}

Outcome<std::shared_ptr<asio::ssl::context>> make_tls_context(const std::optional<std::string>& pem) {
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX* native = ctx->native_handle();
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  ctx->set_verify_mode(asio::ssl::verify_peer);
  ERR_clear_error();
  if (pem) {
    if (auto error = add_pem_certificates(SSL_CTX_get_cert_store(native), *pem)) return transport_error(*error);
    return ctx;
  }
  const char* file_env = std::getenv(X509_get_default_cert_file_env());
  const char* dir_env = std::getenv(X509_get_default_cert_dir_env());
  std::string file, dir;
  if (file_env != nullptr || dir_env != nullptr) {
    if (file_env != nullptr) file = file_env;
    if (dir_env != nullptr) dir = dir_env;
  } else {
    file = X509_get_default_cert_file();
    dir = X509_get_default_cert_dir();
  }
  if (!file.empty()) SSL_CTX_load_verify_file(native, file.c_str());
  bool by_hash = false;
  if (dir_env != nullptr) {
    add_directory_certificates(SSL_CTX_get_cert_store(native), dir);
  } else if (!dir.empty() && directory_has_hashed_certificates(dir)) {
    // OpenSSL's own directory: hash-named links, looked up when needed.
    SSL_CTX_load_verify_dir(native, dir.c_str());
    by_hash = true;
  }
  ERR_clear_error();
  if (store_size(native) == 0 && !by_hash) return transport_error("no root certificates found in the system");
  return ctx;
}

namespace {

std::string duration_text(std::chrono::milliseconds d) {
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
    if (auto err = co_await connect_tcp(socket, plan.connect_host, plan.port)) co_return transport_error(std::move(*err));
  }

  std::unique_ptr<Transport> transport;
  if (!plan.tls) {
    transport = std::make_unique<Transport>(std::in_place_index<0>, std::move(socket));
  } else {
    transport = std::make_unique<Transport>(std::in_place_index<1>, std::move(socket), *plan.tls);
    auto& tls = std::get<1>(*transport);
    SSL* ssl = tls.native_handle();
    static const unsigned char kAlpn[] = {2, 'h', '2'};
    SSL_set_alpn_protos(ssl, kAlpn, sizeof kAlpn);
    std::string name = plan.host;
    if (is_ipv4_literal(name) || is_ipv6_literal(name)) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl, name.c_str());
      SSL_set1_host(ssl, name.c_str());
      // Names are checked against subjectAltName only, never the subject CN.
      SSL_set_hostflags(ssl, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    }
    step = "the TLS handshake";
    auto [hec] = co_await tls.async_handshake(asio::ssl::stream_base::client, kTuple);
    if (hec) {
      std::string cause = "TLS handshake failed: " + hec.message();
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
  if (auto err = co_await connection->handshake()) co_return std::move(*err).context("transport error");
  connection->run();
  co_return connection;
}

}  // namespace

asio::awaitable<Outcome<std::shared_ptr<Http2Connection>>> connect(asio::io_context& context, const ConnectPlan& plan) {
  using namespace asio::experimental::awaitable_operators;
  const auto limit = plan.attempt_limit;
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // The first to finish wins and the other is cancelled; an attempt that is
  // cancelled while it waits for the network ends at once.
  const char* step = "";
  auto first = co_await (attempt(context, plan, step) || timer.async_wait(asio::use_awaitable));
  if (first.index() == 1) {
    co_return transport_error("no connection within " + duration_text(limit) + ": still waiting for " + step);
  }
  co_return std::move(std::get<0>(first));
}

}  // namespace zar_ovadevi_zizezi::detail
