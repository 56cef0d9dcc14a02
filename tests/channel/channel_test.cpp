// The channel against the local test service over TLS and against scripted
// HTTP/2 peers: calls, statuses and limits, connection failures, trust,
// reconnection and one connection shared by many calls.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

#include "channel_core.hpp"
#include "channel_plan.hpp"
#include "http2_connection.hpp"
#include "stream_state.hpp"
#include "support/bounded_wait.hpp"
#include "support/capture.hpp"
#include "support/certs.hpp"
#include "support/http2_frames.hpp"
#include "support/scripted_peer.hpp"
#include "support/service.hpp"
#include "support/test_bytes.hpp"
#include "zar_ovadevi_zizezi/channel.hpp"
#include "zar_ovadevi_zizezi/grpc.hpp"
#include "zar_ovadevi_zizezi/runtime.hpp"
#include "zud/client/borehole_client.hpp"
#include "zud/proto/methods.hpp"

namespace zar_ovadevi_zizezi {
// Body bytes a stream received and its reader has not taken yet.
class ResponseStreamTestPeer {
 public:
  // Reads the stream's state_ directly, counting bytes received but not yet taken by a reader.
  static std::size_t buffered_bytes(const ResponseStream& stream) { return stream.state_->buffered(); }
};
// The channel's current connection.
class ChannelTestPeer {
 public:
  // A null current connection counts as not connected, like one that reports itself unusable.
  static bool connected(const Channel& channel) {
    auto connection = channel.core_->current();
    return connection && connection->usable();
  }
  // Closes it, as when the connection is lost.
  static void drop_connection(const Channel& channel) {
    // Does nothing when the channel has no current connection.
    if (auto connection = channel.core_->current()) connection->close();
  }
};
}  // namespace zar_ovadevi_zizezi

namespace net = zar_ovadevi_zizezi;
using namespace std::chrono_literals;
using zud::test::MethodScenario;
using zud::testing::replies;
using zud::testing::ld;
using zud::testing::TestPki;
using zud::testing::varint_field;

namespace {

// The unary method that most tests configure on the service; kStreamPath below is the
// server-streaming one.
constexpr const char* kPath = "/zud_adevoded.BoreholeService/GetBoreholeCount";
constexpr const char* kStreamPath = "/zud_adevoded.BoreholeService/ListBoreholes";

class ChannelTest : public ::testing::Test {
 protected:
  // One set of keys and certificates is shared by every test of the suite and deleted once after
  // the last test.
  static void SetUpTestSuite() { pki_ = new TestPki(); }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }

  void SetUp() override {
    // Each test gets a fresh TLS service that presents the localhost certificate, so method
    // replies and recorded calls never carry over between tests.
    server_ = zud::testing::start_tls_service(pki_->localhost);
    runtime_ = net::Runtime::create(2).value();
  }

  // cert_view borrows from cert. run_on_runtime returns the finished outcome before cert is
  // destroyed.
  net::Outcome<net::Channel> connect(const std::string& host, int port, std::optional<std::string> cert) {
    std::optional<std::string_view> cert_view;
    if (cert) cert_view = *cert;
    return net::run_on_runtime(*runtime_, net::create_channel(runtime_, host, static_cast<std::uint16_t>(port),
                                                              cert_view, net::proxy_config::NoProxy{}));
  }
  // The same with another bound on each connection attempt.
  net::Outcome<net::Channel> connect(const std::string& host, int port, std::optional<std::string> cert,
                                     std::chrono::milliseconds attempt_limit) {
    std::optional<std::string_view> cert_view;
    if (cert) cert_view = *cert;
    // Building the plan by hand lets a case override attempt_limit. A plan that failed is passed
    // on unchanged, so open_channel still reports it.
    auto plan = net::detail::plan_service_channel(host, static_cast<std::uint16_t>(port), cert_view,
                                                  net::proxy_config::NoProxy{});
    if (plan) plan.value().attempt_limit = attempt_limit;
    return net::run_on_runtime(*runtime_, net::detail::open_channel(runtime_, std::move(plan)));
  }
  net::Channel connected() {
    auto channel = connect("localhost", server_->port(), pki_->ca.certificate);
    // Throwing carries the report chain into the test failure instead of a bare empty outcome.
    if (!channel) throw std::runtime_error(channel.report().chain_text());
    return std::move(channel).value();
  }

  std::variant<std::string, net::Status> unary(net::ChannelService& service, const std::string& path,
                                               std::string message = {}) {
    // The result holds the response bytes on success and the Status otherwise.
    return net::run_on_runtime(*runtime_, net::grpc_unary(service, net::GrpcRequest{path, std::move(message), {}}));
  }

  static TestPki* pki_;
  std::unique_ptr<zud::test::TestService> server_;
  std::shared_ptr<net::Runtime> runtime_;
};
TestPki* ChannelTest::pki_ = nullptr;

TEST_F(ChannelTest, UnaryCallSendsOneFramedMessageAndReturnsTheAnswer) {
  // The reply is one message holding field 1 with value 7.
  server_->set_method(kPath, replies({varint_field(1, 7)}));
  net::TracedChannel service(connected());
  auto result = unary(service, kPath, ld(1, "x"));
  ASSERT_TRUE(std::holds_alternative<std::string>(result)) << std::get<net::Status>(result).debug_text();
  EXPECT_EQ(std::get<std::string>(result), varint_field(1, 7));
  // The service records calls on its own side, so the test waits for the first record before
  // reading the list.
  ASSERT_TRUE(server_->wait_for_calls(1, 10s));
  auto calls = server_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, kPath);
  EXPECT_EQ(calls[0].messages, std::vector<std::string>{ld(1, "x")});
  // Half-closed means the client ended its side after the single message.
  EXPECT_TRUE(calls[0].half_closed);
  EXPECT_FALSE(calls[0].has_deadline);
  std::string agent;
  for (const auto& [name, value] : calls[0].metadata) {
    // No grpc-encoding header means the message went out uncompressed.
    EXPECT_NE(name, "grpc-encoding");
    if (name == "user-agent") agent = value;
  }
  // The user-agent only has to contain kUserAgent, so other text around it is allowed.
  EXPECT_NE(agent.find(net::kUserAgent), std::string::npos) << agent;
}

TEST_F(ChannelTest, StreamingCallDeliversEveryMessageInOrder) {
  std::vector<std::string> sent;
  for (int i = 0; i < 50; ++i) sent.push_back("m" + std::to_string(i));
  // A 3 MiB message (3,145,728 bytes) stays under the 4,194,304-byte receive limit seen in
  // StatusesAndLimits, so it must arrive whole after the 50 small ones.
  sent.push_back(std::string(3 * 1024 * 1024, 'z'));
  server_->set_method(kStreamPath, replies(sent));
  net::TracedChannel service(connected());
  std::vector<std::string> got;
  auto status = net::run_on_runtime(
      *runtime_, net::grpc_server_streaming(service, net::GrpcRequest{kStreamPath, {}, {}},
                                            [&](std::string&& m) -> std::optional<net::Status> {
                                              got.push_back(std::move(m));
                                              return std::nullopt;
                                            }));
  EXPECT_EQ(status.code, net::StatusCode::Ok) << status.debug_text();
  // Equality checks both count and order.
  EXPECT_EQ(got, sent);
}

TEST_F(ChannelTest, ASlowReaderHoldsBackOnlyItsOwnStream) {
  // Five streams that nobody reads, each longer than a stream window; together
  // they hold more than a connection window would.
  constexpr int kSlow = 5;
  const std::string big(3 * 1024 * 1024, 'b');
  // Each stream carries three 3 MiB messages, 9 MiB in all, which no single stream window lets
  // through unread.
  server_->set_method(kStreamPath, replies({big, big, big}));
  server_->set_method(kPath, replies({varint_field(1, 3)}));
  auto channel = connected();
  net::DirectChannel service(channel);
  auto request = [] {
    return net::HttpRequest{kStreamPath,
                            {{"content-type", "application/grpc"}, {"te", "trailers"}},
                            net::frame_message({})};
  };
  // An ASSERT inside this lambda returns only from the lambda, ending the body early; ends_within
  // also bounds the run at 600 s.
  zud::testing::ends_within(600s, "the slow-reader streams", [&] {
    std::vector<net::ResponseStream> slow;
    for (int i = 0; i < kSlow; ++i) {
      slow.push_back(service.call(request()));
      // Waiting for each head makes sure the stream is open on the connection before the next one
      // starts.
      ASSERT_TRUE(net::run_on_runtime(*runtime_, slow.back().head()));
    }
    const auto buffered = [](const net::ResponseStream& stream) {
      return net::ResponseStreamTestPeer::buffered_bytes(stream);
    };
    // Each stream fills its own window and gets no further while unread.
    for (auto& stream : slow) {
      // The return value of eventually is not checked; a timeout shows up as a failure of the
      // exact comparison that follows.
      zud::testing::eventually([&] { return buffered(stream) >= net::detail::kStreamWindow; }, 60s);
      // Exact equality shows the peer stopped at the window and the stream buffered nothing beyond
      // it.
      EXPECT_EQ(buffered(stream), static_cast<std::size_t>(net::detail::kStreamWindow));
    }
    // Meanwhile the connection serves other calls.
    auto count = unary(service, kPath);
    // The unary call getting through while five streams sit full shows that unread streams do not
    // use up the connection window.
    ASSERT_TRUE(std::holds_alternative<std::string>(count)) << std::get<net::Status>(count).debug_text();
    // The unary call did not let any slow stream grow past its window.
    for (auto& stream : slow) EXPECT_LE(buffered(stream), static_cast<std::size_t>(net::detail::kStreamWindow));
    // Read at last, every stream delivers all of its messages.
    for (auto& stream : slow) {
      // Wrapping the stream hands its buffered bytes and what follows to a message reader, and
      // moves the stream out of the vector.
      net::GrpcStream messages(std::move(stream));
      std::size_t received = 0;
      for (;;) {
        // Each item is either a message or the final Status, which ends the loop.
        auto item = net::run_on_runtime(*runtime_, messages.next());
        if (auto* m = std::get_if<net::GrpcStream::Message>(&item)) {
          EXPECT_EQ(m->bytes, big);
          ++received;
          continue;
        }
        EXPECT_EQ(std::get<net::Status>(item).code, net::StatusCode::Ok) << std::get<net::Status>(item).debug_text();
        break;
      }
      // Three messages per stream means nothing was lost while the stream was held back.
      EXPECT_EQ(received, 3u);
    }
  });
}

// The same connection serves every case; only the method's reply is swapped between calls, so an
// error status must not spoil the connection for the next call.
TEST_F(ChannelTest, StatusesAndLimits) {
  struct Case {
    const char* name;
    MethodScenario reply;
    net::StatusCode code;
    std::string message;
  };
  // Codes by their gRPC numbers: 3 INVALID_ARGUMENT, 5 NOT_FOUND, 13 INTERNAL, 14 UNAVAILABLE.
  const std::vector<Case> cases = {
      {"not found", replies({}, 5, "no such borehole"), net::StatusCode::NotFound, "no such borehole"},
      {"percent-encoded message", replies({}, 3, "bad \xc3\xa9 100%\n"), net::StatusCode::InvalidArgument,
       "bad \xc3\xa9 100%\n"},
      {"empty message", replies({}, 14), net::StatusCode::Unavailable, ""},
      {"no message at all", replies({}), net::StatusCode::Internal, "Missing response message."},
      {"error after a message", replies({"x"}, 13, "late"), net::StatusCode::Internal, "late"},
      {"one byte over the limit", replies({std::string(net::kMaxReceiveMessageSize + 1, 'a')}),
       net::StatusCode::OutOfRange,
       "Error, decoded message length too large: found 4194305 bytes, the limit is: 4194304 bytes"},
  };
  // The cases run in order. The last one is one byte over the limit, 4,194,305 against 4,194,304,
  // and must give OutOfRange with both numbers in the message.
  net::TracedChannel service(connected());
  for (const auto& c : cases) {
    server_->set_method(kPath, c.reply);
    auto result = unary(service, kPath);
    ASSERT_TRUE(std::holds_alternative<net::Status>(result)) << c.name;
    const auto& status = std::get<net::Status>(result);
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
  }
  // A message of exactly kMaxReceiveMessageSize bytes is still accepted, which pins down that the
  // limit is inclusive.
  server_->set_method(kPath, replies({std::string(net::kMaxReceiveMessageSize, 'b')}));
  auto exact = unary(service, kPath);
  ASSERT_TRUE(std::holds_alternative<std::string>(exact));
  EXPECT_EQ(std::get<std::string>(exact).size(), net::kMaxReceiveMessageSize);
}

TEST_F(ChannelTest, ConnectionFailuresReadTransportError) {
  using namespace std::chrono_literals;
  using zud::testing::h2_frame;
  // Binding to port 0 gets a free port from the system. The acceptor closes when the lambda
  // returns, so nothing listens there afterwards.
  const int closed_port = [] {
    boost::asio::io_context ctx;
    boost::asio::ip::tcp::acceptor a(ctx, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return static_cast<int>(a.local_endpoint().port());
  }();
  // Broken HTTP/2 servers: TLS and ALPN h2 succeed, then the start goes wrong.
  zud::testing::ScriptedH2Peer invalid_settings(pki_->localhost.certificate, pki_->localhost.key,
                                                h2_frame(4, 0, 0, std::string("\x00\x02\x00\x00\x00\x02", 6)));
  // TLS and ALPN succeed, but the peer then answers in HTTP/1.1 text.
  zud::testing::ScriptedH2Peer not_http2(pki_->localhost.certificate, pki_->localhost.key, "HTTP/1.1 400 Bad Request\r\n\r\n");
  // An empty script finishes TLS and then sends nothing at all.
  zud::testing::ScriptedH2Peer silent_h2(pki_->localhost.certificate, pki_->localhost.key, "");
  // This listener accepts TCP but never starts TLS.
  zud::testing::SilentListener silent_tcp;
  struct Case {
    const char* name;
    std::string host;
    int port;
    std::optional<std::string> cert;
    std::string text;
    std::string cause = {};  // in the report's chain, when given
    // Cases that name no limit use the channel's default attempt limit.
    std::chrono::milliseconds limit = net::detail::kAttemptLimit;
  };
  // A bare IPv6 host fails when the authority is formed. The bracketed form passes that step and
  // fails only later, as a transport error.
  const std::vector<Case> cases = {
      {"nothing listening", "127.0.0.1", closed_port, pki_->ca.certificate, "transport error"},
      {"untrusted CA", "localhost", server_->port(), pki_->unrelated_ca.certificate, "transport error"},
      {"system roots do not know the CA", "localhost", server_->port(), std::nullopt, "transport error"},
      {"bare IPv6 literal", "::1", server_->port(), pki_->ca.certificate, "invalid authority"},
      {"bracketed IPv6 literal", "[::1]", server_->port(), pki_->ca.certificate, "transport error"},
      {"blank in host", "local host", server_->port(), pki_->ca.certificate, "invalid uri character"},
      {"slash in host", "localhost/x", server_->port(), pki_->ca.certificate, "transport error"},
      // Protocol errors end the attempt at once, long before the limit.
      {"invalid SETTINGS", "localhost", invalid_settings.port(), pki_->ca.certificate, "transport error", "HTTP/2 start failed"},
      {"bytes that are not HTTP/2", "localhost", not_http2.port(), pki_->ca.certificate, "transport error",
       "HTTP/2 start failed"},
      // Silent peers end the attempt at the limit. Past TLS, the limit leaves room for the
      // handshake on a loaded machine.
      {"silent after TLS", "localhost", silent_h2.port(), pki_->ca.certificate, "transport error",
       "no connection within 5 s: still waiting for the server's HTTP/2 settings", 5s},
      {"silent after TCP", "localhost", silent_tcp.port(), pki_->ca.certificate, "transport error",
       "no connection within 300 ms: still waiting for the TLS handshake", 300ms},
  };
  // The silent cases take up to their limits, 5 s and 300 ms, so the whole loop is bounded at 600
  // s.
  zud::testing::ends_within(600s, "the failing connection attempts", [&] {
    for (const auto& c : cases) {
      // The capture collects log events only while this case runs, so each case counts its own
      // failure event.
      zud::testing::ScopedCapture capture;
      auto channel = connect(c.host, c.port, c.cert, c.limit);
      ASSERT_FALSE(channel) << c.name;
      EXPECT_EQ(channel.report().message(), c.text) << c.name << "\n" << channel.report().chain_text();
      // A case without a cause leaves it empty, and find of an empty string returns 0, so the
      // cause checks always pass for such cases.
      EXPECT_NE(channel.report().chain_text().find(c.cause), std::string::npos)
          << c.name << "\n" << channel.report().chain_text();
      // The whole chain goes to one DEBUG event of the network component.
      std::vector<std::string> logged;
      for (const auto& e : capture->events()) {
        if (e.target == "zar_ovadevi_zizezi" && e.message == "Connection attempt failed") {
          EXPECT_EQ(e.level, zur_erovur::Level::Debug);
          logged.push_back(e.field("error"));
        }
      }
      // Each failed attempt must log exactly one event, and the whole chain sits in its error
      // field.
      ASSERT_EQ(logged.size(), 1u) << c.name;
      // rfind with position 0 succeeds only at the start, so the logged error must begin with the
      // report message.
      EXPECT_EQ(logged[0].rfind(c.text, 0), 0u) << c.name << ": " << logged[0];
      EXPECT_NE(logged[0].find(c.cause), std::string::npos) << c.name << ": " << logged[0];
    }
  });
}

TEST_F(ChannelTest, AStatusInTheResponseHeadersEndsTheCallWhateverFollows) {
  using zud::testing::h2_frame;
  using zud::testing::h2_header_block;
  // The empty SETTINGS frame is the whole server start the script sends.
  const std::string settings = h2_frame(4, 0, 0, "");
  auto response = [&](const std::string& status) {
    constexpr std::uint8_t kEndHeaders = 4, kEndStream = 1;
    // The script answers on stream 1, the first stream a fresh client opens, so each case uses its
    // own peer and channel. Headers carrying a grpc-status come first, then a message, then
    // trailers with status 0 that must be ignored.
    return h2_frame(1, kEndHeaders, 1,
                    h2_header_block({{":status", "200"}, {"content-type", "application/grpc"}, {"grpc-status", status},
                                     {"grpc-message", "gone"}})) +
           h2_frame(0, 0, 1, zud::testing::grpc_frame(varint_field(1, 7))) +
           h2_frame(1, kEndHeaders | kEndStream, 1, h2_header_block({{"grpc-status", "0"}}));
  };
  struct Case {
    const char* name;
    std::string reply;
    net::StatusCode code;
    std::string message;
  };
  // Status 0 in the headers ends the call before the message, so no message counts as received.
  // Seventeen lies outside the known codes. The eleven-digit status exceeds the 32-bit range and
  // must be reported as written rather than wrapped into a known code.
  const std::vector<Case> cases = {
      {"status 5 in the headers, then a message", response("5"), net::StatusCode::NotFound, "gone"},
      {"status 0 in the headers, then a message", response("0"), net::StatusCode::Internal,
       "Missing response message."},
      {"status 17 in the headers", response("17"), net::StatusCode::Unknown, "invalid grpc-status: 17"},
      {"a status of eleven digits", response("99999999999"), net::StatusCode::Unknown,
       "invalid grpc-status: 99999999999"},
  };
  for (const auto& c : cases) {
    zud::testing::ScriptedH2Peer peer(pki_->localhost.certificate, pki_->localhost.key, settings, c.reply);
    auto channel = connect("localhost", peer.port(), pki_->ca.certificate);
    ASSERT_TRUE(channel) << c.name << ": " << channel.report().chain_text();
    net::TracedChannel service(std::move(channel).value());
    // A peer that never ends the call would hang the test without the 600 s bound.
    auto result = zud::testing::ends_within(600s, c.name, [&] { return unary(service, kPath); });
    ASSERT_TRUE(std::holds_alternative<net::Status>(result)) << c.name;
    EXPECT_EQ(std::get<net::Status>(result).code, c.code) << c.name;
    EXPECT_EQ(std::get<net::Status>(result).message, c.message) << c.name;
  }
}

TEST_F(ChannelTest, IpLiteralHostIsCheckedAgainstTheCertificate) {
  auto channel = connect("127.0.0.1", server_->port(), pki_->ca.certificate);
  ASSERT_TRUE(channel) << channel.report().chain_text();
}

TEST_F(ChannelTest, SystemRootsComeFromSslCertFile) {
  ::setenv("SSL_CERT_FILE", pki_->ca.certificate.c_str(), 1);
  // With no certificate given, the roots come from SSL_CERT_FILE, which points at the test CA
  // here.
  auto channel = connect("localhost", server_->port(), std::nullopt);
  ::setenv("SSL_CERT_FILE", "/nonexistent/roots.pem", 1);
  ::setenv("SSL_CERT_DIR", "/nonexistent", 1);
  // Pointing both the file and the directory at missing paths leaves no roots, so verification
  // must fail.
  auto none = connect("localhost", server_->port(), std::nullopt);
  ::unsetenv("SSL_CERT_FILE");
  ::unsetenv("SSL_CERT_DIR");
  // The variables are restored before any ASSERT can end the test early, so later tests see the
  // environment unchanged.
  ASSERT_TRUE(channel) << channel.report().chain_text();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.report().message(), "transport error");
}

TEST_F(ChannelTest, NextCallReconnectsAfterTheConnectionWasLost) {
  server_->set_method(kPath, replies({"ok"}));
  auto channel = connected();
  net::TracedChannel service(channel);
  ASSERT_TRUE(std::holds_alternative<std::string>(unary(service, kPath)));
  // Closing is noticed asynchronously, so the test waits until the channel no longer reports a
  // usable connection.
  net::ChannelTestPeer::drop_connection(channel);
  ASSERT_TRUE(zud::testing::eventually([&] { return !net::ChannelTestPeer::connected(channel); }));
  // The next call must open a new connection by itself.
  auto again = unary(service, kPath);
  ASSERT_TRUE(std::holds_alternative<std::string>(again)) << std::get<net::Status>(again).debug_text();

  server_->stop();
  ASSERT_TRUE(zud::testing::eventually([&] { return !net::ChannelTestPeer::connected(channel); }));
  auto down = unary(service, kPath);
  ASSERT_TRUE(std::holds_alternative<net::Status>(down));
  // With the service stopped, the call fails when the reconnect fails, and the transport error is
  // folded into an Unknown status message.
  EXPECT_EQ(std::get<net::Status>(down).code, net::StatusCode::Unknown);
  EXPECT_EQ(std::get<net::Status>(down).message, "Service was not ready: transport error");
}

TEST_F(ChannelTest, ManyConcurrentCallsShareOneConnection) {
  server_->set_method(kStreamPath, replies({"a", "b", "c"}));
  net::TracedChannel service(connected());
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  // 8 threads × 20 calls = 160 calls, and each one counts only if it ends Ok with all three
  // messages.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // Each thread works on its own clone of the traced service; all clones share the channel
      // underneath.
      auto mine = service.clone_box();
      for (int i = 0; i < 20; ++i) {
        int n = 0;
        auto status = net::run_on_runtime(
            *runtime_, net::grpc_server_streaming(*mine, net::GrpcRequest{kStreamPath, {}, {}},
                                                  [&](std::string&&) -> std::optional<net::Status> {
                                                    ++n;
                                                    return std::nullopt;
                                                  }));
        if (status.code == net::StatusCode::Ok && n == 3) ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 160);
  // One accepted connection shows every concurrent call was multiplexed over it.
  EXPECT_EQ(server_->accepted_connections(), 1u);
}

TEST_F(ChannelTest, TypedCallsDecodeEachMessageAndMapStatuses) {
  zud::client::BoreholeClient client(std::make_unique<net::TracedChannel>(connected()));
  server_->set_method(kPath, replies({varint_field(1, 42)}));
  auto count = net::run_on_runtime(*runtime_, client.unary<zud::proto::methods::GetBoreholeCount>({}));
  // The reply field 1 = 42 must decode as a count response.
  ASSERT_TRUE(std::holds_alternative<zud::proto::BoreholeCountResponse>(count));

  // An undecodable first message is the result, even when a failure follows it.
  for (int code : {0, 5}) {
    server_->set_method(kPath, replies({std::string("\xff", 1)}, code, "gone"));
    auto broken = net::run_on_runtime(*runtime_, client.unary<zud::proto::methods::GetBoreholeCount>({}));
    ASSERT_TRUE(std::holds_alternative<zud::client::Error>(broken)) << code;
    EXPECT_EQ(std::get<zud::client::Error>(broken).kind, zud::client::ErrorKind::Internal) << code;
    EXPECT_EQ(std::get<zud::client::Error>(broken).message.rfind("failed to decode Protobuf message: ", 0), 0u)
        << code << ": " << std::get<zud::client::Error>(broken).message;
  }

  server_->set_method(kPath, replies({}, 5, "gone"));
  auto missing = net::run_on_runtime(*runtime_, client.unary<zud::proto::methods::GetBoreholeCount>({}));
  ASSERT_TRUE(std::holds_alternative<zud::client::Error>(missing));
  // Without any message, status 5 maps to NotFound and keeps the service's message.
  EXPECT_EQ(std::get<zud::client::Error>(missing), (zud::client::Error{zud::client::ErrorKind::NotFound, "gone"}));

  // A collector that fails stops the stream with its own error.
  server_->set_method(kStreamPath, replies({std::string(), std::string(), std::string()}));
  int seen = 0;
  auto stopped = net::run_on_runtime(
      *runtime_, client.server_streaming<zud::proto::methods::ListBoreholes>(
                     {}, [&](zud::proto::Borehole&&) -> std::optional<zud::client::Error> {
                       // Failing on the second message must stop the call there; seen staying at 2
                       // shows no third message reached the collector.
                       if (++seen == 2) return zud::client::Error{zud::client::ErrorKind::Internal, "collector"};
                       return std::nullopt;
                     }));
  // The collector's own error comes back as the call's error.
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->message, "collector");
  EXPECT_EQ(seen, 2);
}

}  // namespace
