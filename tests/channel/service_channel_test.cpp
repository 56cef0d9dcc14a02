// The channel against the local test service: abrupt endings, a server
// without HTTP/2, compressed messages, and what each request carried.
#include <gtest/gtest.h>

#include "support/certs.hpp"
#include "support/service.hpp"
#include "zar_ovadevi_zizezi/channel.hpp"
#include "zar_ovadevi_zizezi/grpc.hpp"

namespace net = zar_ovadevi_zizezi;
using namespace std::chrono_literals;

namespace {

// The path used by every streaming call; the test service scripts it under the method name
// "ListBoreholes".
constexpr const char* kStream = "/zud_adevoded.BoreholeService/ListBoreholes";

class ServiceChannelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pki_ = new zud::testing::TestPki(); }
  static void TearDownTestSuite() { delete pki_; }
  // Each test gets a fresh runtime, while the PKI is shared by the suite.
  void SetUp() override { runtime_ = net::Runtime::create(2).value(); }

  net::Outcome<net::Channel> connect(std::uint16_t port) {
    // Blocks until the channel to localhost is built or fails. It trusts the test CA and uses no
    // proxy.
    return net::run_on_runtime(*runtime_, net::create_channel(runtime_, "localhost", port, pki_->ca.certificate,
                                                              net::proxy_config::NoProxy{}));
  }
  // Messages received before the end, and the final status.
  std::pair<std::vector<std::string>, net::Status> stream(net::ChannelService& service) {
    std::vector<std::string> got;
    // Each received message is appended, and returning nullopt keeps the stream going. The result
    // pairs all messages with the final status.
    auto status = net::run_on_runtime(
        *runtime_, net::grpc_server_streaming(service, net::GrpcRequest{kStream, "req", {}},
                                              [&](std::string&& m) -> std::optional<net::Status> {
                                                got.push_back(std::move(m));
                                                return std::nullopt;
                                              }));
    return {got, status};
  }

  static zud::testing::TestPki* pki_;
  std::shared_ptr<net::Runtime> runtime_;
};
zud::testing::TestPki* ServiceChannelTest::pki_ = nullptr;

TEST_F(ServiceChannelTest, ServerWithoutHttp2IsATransportError) {
  // The TLS handshake completes without HTTP/2 being negotiated, so channel creation fails as a
  // transport error.
  auto service = zud::testing::start_tls_service(pki_->localhost, zud::test::FrontMode::tls_without_h2);
  auto channel = connect(service->port());
  ASSERT_FALSE(channel);
  EXPECT_EQ(channel.report().message(), "transport error");
}

TEST_F(ServiceChannelTest, RequestCarriesOnlyTheStandardHeaders) {
  auto service = zud::testing::start_tls_service(pki_->localhost);
  // An empty scenario answers with no messages and an OK status.
  service->set_method("ListBoreholes", zud::test::MethodScenario{});
  auto channel = connect(service->port());
  ASSERT_TRUE(channel) << channel.report().chain_text();
  net::TracedChannel traced(std::move(channel).value());
  auto [messages, status] = stream(traced);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(status.code, net::StatusCode::Ok) << status.debug_text();
  // Waits because the service records calls asynchronously.
  ASSERT_TRUE(service->wait_for_calls(1, 5s));
  const auto call = service->calls().at(0);
  EXPECT_EQ(call.path, kStream);
  // The authority carries the port, for example "localhost:50051".
  EXPECT_EQ(call.authority, "localhost:" + std::to_string(service->port()));
  EXPECT_EQ(call.messages, std::vector<std::string>{"req"});
  // No deadline is sent.
  EXPECT_FALSE(call.has_deadline);
  // Neither compression header appears, so the channel offers no encodings.
  for (const auto& [name, value] : call.metadata) {
    EXPECT_NE(name, "grpc-encoding");
    EXPECT_NE(name, "grpc-accept-encoding");
  }
}

// One channel is reused across four scenarios in order, showing that it keeps working after each
// kind of failure.
TEST_F(ServiceChannelTest, AbruptEndingsAndRecovery) {
  auto service = zud::testing::start_tls_service(pki_->localhost);
  auto channel = connect(service->port());
  ASSERT_TRUE(channel) << channel.report().chain_text();
  net::TracedChannel traced(channel.value());

  zud::test::MethodScenario killed;
  killed.messages = {{"one", 0ms}, {"two", 0ms}};
  killed.finish_delay = 50ms;
  // Messages sent before the connection drops are still delivered; the stream then ends as
  // Unavailable.
  killed.ending = zud::test::Ending::close_connection;
  service->set_method("ListBoreholes", killed);
  auto [before, status] = stream(traced);
  EXPECT_EQ(before, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(status.code, net::StatusCode::Unavailable) << status.debug_text();

  zud::test::MethodScenario reset;
  reset.messages = {{"x", 0ms}};
  reset.ending = zud::test::Ending::reset_stream;
  service->set_method("ListBoreholes", reset);
  // A reset stream must give some non-OK code; which one is not fixed.
  EXPECT_NE(stream(traced).second.code, net::StatusCode::Ok);

  zud::test::MethodScenario compressed;
  compressed.messages = {{"abc", 0ms}};
  compressed.compress = true;
  service->set_method("ListBoreholes", compressed);
  // The response announces an encoding that was never offered.
  auto refused = stream(traced).second;
  // Because no encoding was offered, a compressed reply is refused as Unimplemented rather than
  // decoded.
  EXPECT_EQ(refused.code, net::StatusCode::Unimplemented) << refused.debug_text();
  EXPECT_EQ(refused.message, "Content is compressed with `gzip` which isn't supported");

  zud::test::MethodScenario fine;
  fine.messages = {{"ok", 0ms}};
  // Code 0 is expected to surface as StatusCode::Ok.
  fine.code = 0;
  service->set_method("ListBoreholes", fine);
  auto [after, ok] = stream(traced);
  EXPECT_EQ(ok.code, net::StatusCode::Ok) << ok.debug_text();
  EXPECT_EQ(after, std::vector<std::string>{"ok"});
}

}  // namespace

namespace {

TEST(EndpointChannelTest, PlainHttp2EndpointTakesRawBodiesOnAnyPath) {
  // No TLS here, so HTTP/2 runs in clear text.
  zud::test::ServiceOptions options;  // no TLS: HTTP/2 in clear
  zud::test::TestService service(std::move(options));
  zud::test::Scenario scenario;
  zud::test::MethodScenario answer;
  // The reply holds a zero byte, so its length of 3 is given explicitly. As the fallback, it
  // answers any path.
  answer.messages = {{std::string("\x01\x02\x00", 3), 0ms}};
  scenario.fallback = answer;
  service.set_scenario(scenario);
  auto runtime = net::Runtime::create(1).value();
  auto channel = net::run_on_runtime(
      *runtime, net::create_endpoint_channel(runtime, "http://127.0.0.1:" + std::to_string(service.port())));
  ASSERT_TRUE(channel) << channel.report().chain_text();
  net::DirectChannel direct(std::move(channel).value());
  const std::string path = "/opentelemetry.proto.collector.trace.v1.TraceService/Export";
  // Unary returns the reply bytes unchanged for a path the service has no method for.
  auto result = net::run_on_runtime(*runtime, net::grpc_unary(direct, net::GrpcRequest{path, "raw body", {}}));
  ASSERT_TRUE(std::holds_alternative<std::string>(result)) << std::get<net::Status>(result).debug_text();
  EXPECT_EQ(std::get<std::string>(result), std::string("\x01\x02\x00", 3));
  ASSERT_TRUE(service.wait_for_calls(1, 5s));
  EXPECT_EQ(service.calls().at(0).path, path);
  EXPECT_EQ(service.calls().at(0).messages, std::vector<std::string>{"raw body"});

  // An ftp scheme is refused with "transport error" rather than being dialed.
  auto refused = net::run_on_runtime(*runtime, net::create_endpoint_channel(runtime, "ftp://127.0.0.1:1"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.report().message(), "transport error");
}

}  // namespace
