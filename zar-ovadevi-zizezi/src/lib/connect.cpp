#include "connect.hpp"

#include <arpa/inet.h>
#include <dirent.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace zar_ovadevi_zizezi::detail {

namespace {
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kTunnelReplyLimit = 8192;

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

// True when some directory of the ':'-separated list holds a hashed
// certificate link ("xxxxxxxx.N"), the names OpenSSL looks up.
bool directory_has_certificates(const std::string& list) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string dir = list.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) continue;
    bool found = false;
    while (dirent* e = readdir(d)) {
      std::string_view name(e->d_name);
      if (name.size() >= 10 && name[8] == '.' &&
          name.substr(0, 8).find_first_not_of("0123456789abcdef") == std::string_view::npos &&
          name.substr(9).find_first_not_of("0123456789") == std::string_view::npos) {
        found = true;
        break;
      }
    }
    closedir(d);
    if (found) return true;
  }
  return false;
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

asio::awaitable<std::optional<std::string>> socks4a_handshake(tcp::socket& socket, const std::string& host,
                                                              std::uint16_t port) {
  std::string req;
  req.push_back(4);
  req.push_back(1);  // CONNECT
  req.push_back(static_cast<char>(port >> 8));
  req.push_back(static_cast<char>(port & 0xFF));
  in_addr addr{};
  const bool literal = inet_pton(AF_INET, host.c_str(), &addr) == 1;
  if (literal) {
    req.append(reinterpret_cast<const char*>(&addr), 4);
    req.push_back('\0');  // empty user id
  } else {
    req.append("\0\0\0\x01", 4);  // 0.0.0.x: the proxy resolves the name (SOCKS4a)
    req.push_back('\0');
    req.append(host);
    req.push_back('\0');
  }
  auto [wec, wn] = co_await asio::async_write(socket, asio::buffer(req), kTuple);
  (void)wn;
  if (wec) co_return "SOCKS4 request failed: " + wec.message();
  std::array<std::uint8_t, 8> reply{};
  auto [rec, rn] = co_await asio::async_read(socket, asio::buffer(reply), kTuple);
  (void)rn;
  if (rec) co_return "SOCKS4 reply failed: " + rec.message();
  if (reply[0] != 0) co_return "SOCKS4 reply has an invalid version";
  if (reply[1] != 0x5A) co_return "SOCKS4 proxy refused the connection (code " + std::to_string(reply[1]) + ")";
  co_return std::nullopt;
}

asio::awaitable<std::optional<std::string>> socks5_handshake(tcp::socket& socket, const std::string& host,
                                                             std::uint16_t port, const std::optional<Auth>& auth) {
  std::string greeting = auth ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
  auto [gec, gn] = co_await asio::async_write(socket, asio::buffer(greeting), kTuple);
  (void)gn;
  if (gec) co_return "SOCKS5 greeting failed: " + gec.message();
  std::array<std::uint8_t, 2> choice{};
  auto [cec, cn] = co_await asio::async_read(socket, asio::buffer(choice), kTuple);
  (void)cn;
  if (cec) co_return "SOCKS5 greeting reply failed: " + cec.message();
  if (choice[0] != 5) co_return "SOCKS5 reply has an invalid version";
  if (choice[1] == 0x02 && auth) {
    if (auth->user.size() > 255 || auth->password.size() > 255) co_return "SOCKS5 user or password longer than 255 bytes";
    std::string sub;
    sub.push_back(1);
    sub.push_back(static_cast<char>(auth->user.size()));
    sub.append(auth->user);
    sub.push_back(static_cast<char>(auth->password.size()));
    sub.append(auth->password);
    auto [aec, an] = co_await asio::async_write(socket, asio::buffer(sub), kTuple);
    (void)an;
    if (aec) co_return "SOCKS5 authentication failed: " + aec.message();
    std::array<std::uint8_t, 2> status{};
    auto [sec, sn] = co_await asio::async_read(socket, asio::buffer(status), kTuple);
    (void)sn;
    if (sec) co_return "SOCKS5 authentication reply failed: " + sec.message();
    if (status[1] != 0) co_return "SOCKS5 proxy rejected the user name or password";
  } else if (choice[1] != 0x00) {
    co_return "SOCKS5 proxy accepts none of the offered authentication methods";
  }
  std::string req("\x05\x01\x00", 3);
  in_addr addr{};
  if (inet_pton(AF_INET, host.c_str(), &addr) == 1) {
    req.push_back(1);
    req.append(reinterpret_cast<const char*>(&addr), 4);
  } else {
    if (host.size() > 255) co_return "host name too long for SOCKS5";
    req.push_back(3);
    req.push_back(static_cast<char>(host.size()));
    req.append(host);
  }
  req.push_back(static_cast<char>(port >> 8));
  req.push_back(static_cast<char>(port & 0xFF));
  auto [wec, wn] = co_await asio::async_write(socket, asio::buffer(req), kTuple);
  (void)wn;
  if (wec) co_return "SOCKS5 request failed: " + wec.message();
  std::array<std::uint8_t, 4> head{};
  auto [hec, hn] = co_await asio::async_read(socket, asio::buffer(head), kTuple);
  (void)hn;
  if (hec) co_return "SOCKS5 reply failed: " + hec.message();
  if (head[0] != 5) co_return "SOCKS5 reply has an invalid version";
  if (head[1] != 0) co_return "SOCKS5 proxy refused the connection (code " + std::to_string(head[1]) + ")";
  std::size_t rest = 0;
  if (head[3] == 1) {
    rest = 4 + 2;
  } else if (head[3] == 4) {
    rest = 16 + 2;
  } else if (head[3] == 3) {
    std::array<std::uint8_t, 1> len{};
    auto [lec, ln] = co_await asio::async_read(socket, asio::buffer(len), kTuple);
    (void)ln;
    if (lec) co_return "SOCKS5 reply failed: " + lec.message();
    rest = len[0] + 2u;
  } else {
    co_return "SOCKS5 reply has an invalid address type";
  }
  std::array<std::uint8_t, 258> bound{};
  auto [bec, bn] = co_await asio::async_read(socket, asio::buffer(bound.data(), rest), kTuple);
  (void)bn;
  if (bec) co_return "SOCKS5 reply failed: " + bec.message();
  co_return std::nullopt;
}

asio::awaitable<std::optional<std::string>> tunnel_handshake(tcp::socket& socket, const std::string& host,
                                                             std::uint16_t port,
                                                             const std::optional<std::string>& auth) {
  const std::string req = connect_request_text(host, port, auth);
  auto [wec, wn] = co_await asio::async_write(socket, asio::buffer(req), kTuple);
  (void)wn;
  if (wec) co_return "CONNECT request failed: " + wec.message();
  std::string received;
  std::array<char, kTunnelReplyLimit> buf{};
  std::size_t first = 0;
  while (received.size() < kTunnelReplyLimit) {
    auto [rec, n] = co_await socket.async_read_some(asio::buffer(buf.data(), kTunnelReplyLimit - received.size()),
                                                    kTuple);
    if (rec) co_return rec == asio::error::eof ? "unexpected eof while tunneling" : "CONNECT reply failed: " + rec.message();
    if (first == 0) first = n;
    received.append(buf.data(), n);
    switch (judge_tunnel_reply(received, first)) {
      case TunnelReply::Established: co_return std::nullopt;
      case TunnelReply::Refused: {
        const auto line_end = received.find("\r\n");
        co_return "unsuccessful tunnel: " + received.substr(0, std::min<std::size_t>(line_end, 64));
      }
      case TunnelReply::Incomplete: break;
    }
  }
  co_return "proxy headers too long for tunnel";
}

bool has_alpn_h2(SSL* ssl) {
  const unsigned char* proto = nullptr;
  unsigned int len = 0;
  SSL_get0_alpn_selected(ssl, &proto, &len);
  return len == 2 && std::memcmp(proto, "h2", 2) == 0;
}
}  // namespace

bool is_ipv4_literal(std::string_view host) {
  in_addr addr{};
  return inet_pton(AF_INET, std::string(host).c_str(), &addr) == 1;
}

namespace {
bool is_ipv6_literal(std::string_view host) {
  in6_addr addr{};
  return inet_pton(AF_INET6, std::string(host).c_str(), &addr) == 1;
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
    BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
    if (bio == nullptr) return transport_error("out of memory");
    X509_STORE* store = SSL_CTX_get_cert_store(native);
    for (;;) {
      X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
      if (cert == nullptr) {
        const unsigned long err = ERR_peek_last_error();
        if (ERR_GET_LIB(err) == ERR_LIB_PEM && ERR_GET_REASON(err) == PEM_R_NO_START_LINE) {
          ERR_clear_error();
          break;
        }
        std::string text = "invalid certificate: " + openssl_error_text();
        BIO_free(bio);
        return transport_error(std::move(text));
      }
      X509_STORE_add_cert(store, cert);  // a duplicate is not an error
      X509_free(cert);
    }
    ERR_clear_error();
    BIO_free(bio);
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
  bool any = store_size(native) > 0;
  if (!dir.empty() && directory_has_certificates(dir)) {
    SSL_CTX_load_verify_dir(native, dir.c_str());
    any = true;
  }
  ERR_clear_error();
  if (!any) return transport_error("no root certificates found in the system");
  return ctx;
}

std::string connect_request_text(std::string_view host, std::uint16_t port, const std::optional<std::string>& auth) {
  std::string target = std::string(host) + ":" + std::to_string(port);
  std::string req = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (auth) req += "Proxy-Authorization: " + *auth + "\r\n";
  req += "\r\n";
  return req;
}

TunnelReply judge_tunnel_reply(std::string_view received, std::size_t first_read_size) {
  if (first_read_size < 12) return TunnelReply::Refused;
  if (received.starts_with("HTTP/1.1 200") || received.starts_with("HTTP/1.0 200")) {
    return received.ends_with("\r\n\r\n") ? TunnelReply::Established : TunnelReply::Incomplete;
  }
  return TunnelReply::Refused;
}

asio::awaitable<Outcome<std::shared_ptr<Http2Connection>>> connect(asio::io_context& context, const ConnectPlan& plan) {
  tcp::socket socket(context);
  if (plan.proxy) {
    const ProxyPlan& proxy = *plan.proxy;
    if (!proxy.has_scheme) co_return transport_error("the proxy URI has no scheme");
    if (auto err = co_await connect_tcp(socket, proxy.host, proxy.port)) co_return transport_error("proxy: " + *err);
    std::optional<std::string> err;
    switch (proxy.kind) {
      case ProxyPlan::Kind::Socks4: err = co_await socks4a_handshake(socket, plan.host, plan.port); break;
      case ProxyPlan::Kind::Socks5: err = co_await socks5_handshake(socket, plan.host, plan.port, proxy.socks_auth); break;
      case ProxyPlan::Kind::Tunnel: err = co_await tunnel_handshake(socket, plan.host, plan.port, proxy.tunnel_auth); break;
    }
    if (err) co_return transport_error(std::move(*err));
  } else {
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
    }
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
  if (auto err = co_await connection->handshake()) co_return transport_error(err->message());
  connection->run();
  co_return connection;
}

}  // namespace zar_ovadevi_zizezi::detail
