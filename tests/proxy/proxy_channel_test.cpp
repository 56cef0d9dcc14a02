// The channel through real SOCKS and HTTP CONNECT proxies to the local test
// service over TLS.
#include <gtest/gtest.h>

#include "support/capture.hpp"
#include "support/certs.hpp"
#include "support/proxies.hpp"
#include "support/service.hpp"
#include "support/test_bytes.hpp"
#include "zar_ovadevi_zizezi/channel.hpp"
#include "zar_ovadevi_zizezi/grpc.hpp"

namespace net = zar_ovadevi_zizezi;
using zud::testing::ProxyServer;
using zud::testing::UserPassword;

namespace {

// The unary method called through every proxy, which the service answers with the scenario set in
// SetUpTestSuite.
constexpr const char* kPath = "/zud_adevoded.BoreholeService/GetBoreholeCount";

class ProxyChannelTest : public ::testing::Test {
 protected:
  // The PKI and service are shared by every test in the suite through raw pointers, created once
  // here and deleted in TearDownTestSuite, the service first.
  static void SetUpTestSuite() {
    pki_ = new zud::testing::TestPki();
    // The service presents the localhost certificate, so call_through targets "localhost" by
    // default.
    service_ = zud::testing::start_tls_service(pki_->localhost).release();
    zud::test::MethodScenario answer;
    // One reply message holding field 1 = 5; call_through compares the response against these same
    // bytes.
    answer.messages.push_back({zud::testing::varint_field(1, 5), {}});
    service_->set_method("GetBoreholeCount", answer);
  }
  static void TearDownTestSuite() {
    delete service_;
    delete pki_;
  }
  // Each test gets a new two-thread runtime.
  void SetUp() override { runtime_ = net::Runtime::create(2).value(); }

  // Connects to the service through `proxy` and makes one unary call; the
  // result is "ok" or the failure's top-level text.
  std::string call_through(net::Proxy proxy, const std::string& host = "localhost") {
    auto channel = net::run_on_runtime(
        *runtime_, net::create_channel(runtime_, host, service_->port(), pki_->ca.certificate, std::move(proxy)));
    if (!channel) {
      // Setting CHAIN in the environment prints the full cause chain to stderr; the return value
      // keeps only the top-level message.
      if (std::getenv("CHAIN")) std::fprintf(stderr, "%s\n", channel.report().chain_text().c_str());
      return channel.report().message();
    }
    net::TracedChannel service(std::move(channel).value());
    auto result = net::run_on_runtime(*runtime_, net::grpc_unary(service, net::GrpcRequest{kPath, {}, {}}));
    // A Status result returns its debug text, and a string result is the reply body checked
    // against the expected answer.
    if (auto* status = std::get_if<net::Status>(&result)) return status->debug_text();
    return std::get<std::string>(result) == zud::testing::varint_field(1, 5) ? "ok" : "wrong answer";
  }

  static zud::testing::TestPki* pki_;
  static zud::test::TestService* service_;
  std::shared_ptr<net::Runtime> runtime_;
};
zud::testing::TestPki* ProxyChannelTest::pki_ = nullptr;
zud::test::TestService* ProxyChannelTest::service_ = nullptr;

TEST_F(ProxyChannelTest, SocksProxies) {
  const UserPassword user{.user = "alice", .password = "s3cret"};
  auto open = ProxyServer::microsocks();
  auto locked = ProxyServer::microsocks(user);
  auto dante = ProxyServer::dante();
  EXPECT_EQ(call_through(net::SocksV5{open.uri("socks5"), std::nullopt}), "ok");
  EXPECT_EQ(call_through(net::SocksV5{locked.uri("socks5"), net::Auth{.user = user.user, .password = user.password}}), "ok");
  // A wrong password and missing credentials both surface only as "transport error" at the top
  // level.
  EXPECT_EQ(call_through(net::SocksV5{locked.uri("socks5"), net::Auth{.user = user.user, .password = "wrong"}}), "transport error");
  EXPECT_EQ(call_through(net::SocksV5{locked.uri("socks5"), std::nullopt}), "transport error");
  // dante takes SOCKS4 with an address only; a host name (SOCKS4a) it refuses.
  EXPECT_EQ(call_through(net::SocksV4{dante.uri("socks4")}, "127.0.0.1"), "ok") << dante.log();
  EXPECT_EQ(call_through(net::SocksV4{dante.uri("socks4")}), "transport error");
  EXPECT_EQ(call_through(net::SocksV5{dante.uri("socks5"), std::nullopt}), "ok");
  // Without a scheme the proxy cannot be reached.
  EXPECT_EQ(call_through(net::SocksV5{"127.0.0.1:" + std::to_string(open.port()), std::nullopt}), "transport error");
}

TEST_F(ProxyChannelTest, HttpConnectTunnels) {
  const UserPassword user{.user = "bob", .password = "pass-word"};
  auto open = ProxyServer::tinyproxy();
  auto locked = ProxyServer::tinyproxy(user);
  EXPECT_EQ(call_through(net::Tunnel{open.uri("http"), std::nullopt}), "ok");
  // basic_authorization builds the header value from the user name and password.
  EXPECT_EQ(call_through(net::Tunnel{locked.uri("http"), zud::testing::basic_authorization(user)}), "ok");
  // 407 from the proxy.
  EXPECT_EQ(call_through(net::Tunnel{locked.uri("http"), std::nullopt}), "transport error");
  // A value with a tab and the UTF-8 bytes of "é" still reaches the connection stage and ends in
  // "transport error". A newline, as in the next test, fails earlier.
  EXPECT_EQ(call_through(net::Tunnel{locked.uri("http"), std::string("Basic \t") + "x\xc3\xa9"}), "transport error");
}

TEST_F(ProxyChannelTest, ProxyFailuresBeforeAnyConnection) {
  zud::testing::ScopedCapture capture;
  // These failures come from checking the proxy settings, so their messages differ from "transport
  // error".
  EXPECT_EQ(call_through(net::Tunnel{"http://127.0.0.1:1/", std::string("Basic a\nb")}), "failed to parse header value");
  EXPECT_EQ(call_through(net::Tunnel{"http://bad host/", std::string("a\nb")}), "invalid uri character");
  EXPECT_EQ(call_through(net::SocksV4{"socks4://[::1/"}), "invalid authority");
  std::vector<std::string> proxies;
  for (const auto& e : capture->events()) {
    // Each failing attempt still logs one debug "Use a proxy" event.
    if (e.message == "Use a proxy" && e.target == "zar_ovadevi_zizezi" && e.level == zur_erovur::Level::Debug) {
      proxies.push_back(e.field("proxy"));
    }
  }
  ASSERT_EQ(proxies.size(), 3u);
  // The authorization value is shown only as ***, so the header text never reaches the log.
  EXPECT_EQ(proxies[0], R"(Tunnel { dst: "http://127.0.0.1:1/", auth: Some(***) })");
}

}  // namespace
