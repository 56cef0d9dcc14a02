// Clients through real proxy daemons (and our own SOCKS4a proxy) to the test service.
#include <gtest/gtest.h>

#include <functional>

#include "common.hpp"
#include "support/proxies.hpp"
#include "support/socks4a.hpp"

namespace integration {
namespace {

using namespace std::chrono_literals;
using zud::testing::ProxyServer;
using zud::testing::UserPassword;

// The authenticating proxies accept these credentials, and the clients send them; the refusal test
// changes only the password.
const UserPassword kAuth{.user = "zuser", .password = "zpass"};

std::string socks5(const std::string& url, const UserPassword* auth) {
  std::string json = R"({"type":"proxy","socksv5":{"proxy_url":")" + url + "\"";
  if (auth) json += R"(,"authentication":{"user":")" + auth->user + R"(","password":")" + auth->password + "\"}";
  return json + "}}";
}
std::string socks4(const std::string& url) { return R"({"type":"proxy","socksv4":{"proxy_url":")" + url + "\"}}"; }
// The optional header becomes the authentication_header value, the whole Authorization value the
// proxy checks.
std::string http(const std::string& url, const std::string* header) {
  std::string json = R"({"type":"proxy","http":{"proxy_url":")" + url + "\"";
  if (header) json += R"(,"authentication_header":")" + *header + "\"";
  return json + "}}";
}

class ThroughProxies : public ::testing::Test {
 protected:
  // Each test gets a new TLS service with the localhost certificate, whose GetBoreholeCount sends
  // one count message of 42 at once; call_through checks for that 42.
  void SetUp() override {
    service_ = zud::testing::start_tls_service(pki().localhost);
    zud::test::MethodScenario sc;
    sc.messages = {{count_message(42), 0ms}};
    service_->set_method("GetBoreholeCount", sc);
  }
  // Creates a client through `proxy_json` and makes one call; "" or the creation's error JSON.
  std::string call_through(const std::string& host, const std::string& proxy_json) {
    // create gives no client on failure, and last_error then holds the JSON this helper returns;
    // the CA certificate lets the client trust the service through any proxy.
    auto client = create(host, service_->port(), pki().ca.certificate, proxy_json.c_str());
    if (!client) return last_error();
    auto n = count(*client);
    // count yields either an Error or the number.
    if (auto* e = std::get_if<zud::client::Error>(&n)) return "call failed: " + e->message;
    return std::get<std::uint64_t>(n) == 42 ? "" : "wrong answer";
  }
  std::unique_ptr<zud::test::TestService> service_;
};

TEST_F(ThroughProxies, EveryProxyKindCarriesTheCall) {
  auto microsocks = ProxyServer::microsocks();
  auto microsocks_auth = ProxyServer::microsocks(kAuth);
  auto dante = ProxyServer::dante();
  // The port list is the set of CONNECT targets tinyproxy allows, so only the service's port is
  // reachable through it.
  auto tiny = ProxyServer::tinyproxy(std::nullopt, {service_->port()});
  auto tiny_auth = ProxyServer::tinyproxy(kAuth, {service_->port()});
  std::string basic = zud::testing::basic_authorization(kAuth);

  struct Case {
    const char* name;
    // The host the client is told to reach; the SOCKS4 case uses an IPv4 literal because plain
    // SOCKS4 carries only addresses.
    std::string host;
    std::string proxy;
  } cases[] = {
      {"SOCKS5 without authentication", "localhost", socks5(microsocks.uri("socks5"), nullptr)},
      {"SOCKS5 with user and password", "localhost", socks5(microsocks_auth.uri("socks5"), &kAuth)},
      {"SOCKS5 through dante", "localhost", socks5(dante.uri("socks5"), nullptr)},
      {"SOCKS4 with an IPv4 host through dante", "127.0.0.1", socks4(dante.uri("socks4"))},
      {"HTTP CONNECT", "localhost", http(tiny.uri("http"), nullptr)},
      {"HTTP CONNECT with basic authorization", "localhost", http(tiny_auth.uri("http"), &basic)},
  };
  // Each successful call opens one new connection at the service, so the service must have
  // accepted exactly one connection per case, six in all.
  for (const auto& c : cases) EXPECT_EQ(call_through(c.host, c.proxy), "") << c.name;
  EXPECT_EQ(service_->accepted_connections(), std::size(cases));
}

TEST_F(ThroughProxies, Socks4aLeavesTheHostNameToTheProxy) {
  // The in-process SOCKS4a proxy records each request it gets.
  zud::testing::Socks4aProxy proxy;
  EXPECT_EQ(call_through("localhost", socks4("socks4://127.0.0.1:" + std::to_string(proxy.port()))), "");
  EXPECT_EQ(call_through("127.0.0.1", socks4("socks4://127.0.0.1:" + std::to_string(proxy.port()))), "");
  // A host name goes to the proxy unresolved, with the service's port; an IPv4 literal goes as an
  // address, with an empty host name.
  auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].host, "localhost");
  EXPECT_EQ(requests[0].port, service_->port());
  EXPECT_EQ(requests[1].host, "");
  EXPECT_EQ(requests[1].address, "127.0.0.1");
}

TEST_F(ThroughProxies, RefusedProxyHandshakesAreTransportErrors) {
  auto microsocks_auth = ProxyServer::microsocks(kAuth);
  auto tiny_auth = ProxyServer::tinyproxy(kAuth, {service_->port()});
  // XOR with 1 flips the lowest bit, so the only allowed port differs from the service's by one
  // (8443 becomes 8442, 8442 becomes 8443), and CONNECT to the service is refused.
  auto tiny_other_port = ProxyServer::tinyproxy(std::nullopt, {static_cast<std::uint16_t>(service_->port() ^ 1)});
  UserPassword wrong{.user = kAuth.user, .password = "wrong"};
  std::string wrong_basic = zud::testing::basic_authorization(wrong);
  // A port on which no proxy listens, so the TCP connection to the proxy itself fails.
  std::string unused = "http://127.0.0.1:" + std::to_string(zud::testing::pick_free_port());
  // Every kind of refusal, at any stage, must come out as this same Internal transport error JSON.
  const std::string transport = error_json("Internal", "transport error");

  struct Case {
    const char* name;
    std::string proxy;
  } cases[] = {
      {"SOCKS5 wrong password", socks5(microsocks_auth.uri("socks5"), &wrong)},
      {"SOCKS5 password required but not given", socks5(microsocks_auth.uri("socks5"), nullptr)},
      {"CONNECT without authorization (407)", http(tiny_auth.uri("http"), nullptr)},
      {"CONNECT with wrong authorization (407)", http(tiny_auth.uri("http"), &wrong_basic)},
      {"CONNECT to a port the proxy refuses", http(tiny_other_port.uri("http"), nullptr)},
      {"no proxy listening", http(unused, nullptr)},
  };
  for (const auto& c : cases) EXPECT_EQ(call_through("localhost", c.proxy), transport) << c.name;
  // No refused handshake may reach the service, not even as a bare TCP connection.
  EXPECT_EQ(service_->accepted_connections(), 0u);
}

}  // namespace
}  // namespace integration
