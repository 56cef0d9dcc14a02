// What the connectors send and how they judge a proxy's reply, checked
// against fake proxies that record the bytes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <type_traits>

#include "channel_core.hpp"
#include "channel_plan.hpp"
#include "proxy_wire.hpp"
#include "scripted_peer.hpp"
#include "support/bounded_wait.hpp"
#include "support/capture.hpp"
#include "support/loopback.hpp"
#include "zar_ovadevi_zizezi/channel.hpp"

namespace net = zar_ovadevi_zizezi;

namespace {

// The CONNECT reply parser's verdict as one comparable text.
std::string connect_verdict(std::string_view received, std::size_t first_read) {
  // The parser judges all bytes received so far, with first_read giving how many came in the first
  // read.
  const auto reply = net::detail::parse_connect_reply(received, first_read);
  // up_to is the most the caller should hold before asking again.
  if (auto* more = std::get_if<net::detail::NeedMore>(&reply)) return "need up to " + std::to_string(more->up_to);
  if (auto* r = std::get_if<net::detail::Refused>(&reply)) return "refused: " + r->reason;
  return "granted";
}

TEST(TunnelReplyTest, Rules) {
  using std::string;
  // Any reply not yet finished asks for up to kTunnelReplyLimit bytes.
  const string need = "need up to " + std::to_string(net::detail::kTunnelReplyLimit);
  // A reply that has not ended when kTunnelReplyLimit bytes are there.
  const string long_head = "HTTP/1.1 200 OK\r\nX: " + string(net::detail::kTunnelReplyLimit - 20, 'x');
  // The 17-byte status line plus "X: " makes 20 bytes, and the padding of kTunnelReplyLimit − 20
  // brings long_head to exactly the limit with no end. One byte less still asks for more.
  struct Case {
    string received;
    std::size_t first;
    string expected;
  };
  // Acceptance needs the first read to hold at least 12 bytes, enough for "HTTP/1.1 200". Only
  // HTTP/1.x 200 counts, and the reply must end exactly with the empty line. A refusal quotes at
  // most 64 bytes of the status line: "HTTP/1.1 500 " is 13 bytes plus 51 letters.
  const std::vector<Case> cases = {
      {"", 0, need},
      {"HTTP/1.1 200 Connection established\r\n\r\n", 39, "granted"},
      {"HTTP/1.0 200 OK\r\n\r\n", 19, "granted"},
      {"HTTP/1.1 200 OK\r\nX: y\r\n\r\n", 12, "granted"},  // the end came in later reads
      {"HTTP/1.1 200 OK\r\nX: y\r\n", 23, need},
      {"HTTP/1.1 200 OK\r\n\r\nmore", 23, need},  // judged on all bytes: they must end with the empty line
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", 46,
       "refused: unsuccessful tunnel: HTTP/1.1 407 Proxy Authentication Required"},
      {"HTTP/1.1 403 Forbidden\r\n\r\n", 26, "refused: unsuccessful tunnel: HTTP/1.1 403 Forbidden"},
      {"HTTP/2 200\r\n\r\n", 14, "refused: unsuccessful tunnel: HTTP/2 200"},
      {"HTTP/1.1 20", 11, "refused: unsuccessful tunnel: HTTP/1.1 20"},  // first read shorter than 12 bytes
      {"HTTP/1.1 200 OK\r\n\r\n", 11, "refused: unsuccessful tunnel: HTTP/1.1 200 OK"},
      {"HTTP/1.1 500 " + string(100, 'e') + "\r\n\r\n", 117,
       "refused: unsuccessful tunnel: HTTP/1.1 500 " + string(51, 'e')},  // 64 bytes of the status line
      {long_head, 100, "refused: proxy headers too long for tunnel"},
      {long_head.substr(0, long_head.size() - 1), 100, need},
  };
  for (const auto& c : cases) EXPECT_EQ(connect_verdict(c.received, c.first), c.expected) << c.received;
  // The Host header repeats the CONNECT authority. Without credentials no Proxy-Authorization line
  // is sent.
  EXPECT_EQ(net::detail::connect_request_text("svc.example", 8443, std::nullopt),
            "CONNECT svc.example:8443 HTTP/1.1\r\nHost: svc.example:8443\r\n\r\n");
  // A credential is copied verbatim, tab and UTF-8 bytes included.
  EXPECT_EQ(net::detail::connect_request_text("10.1.2.3", 1, std::string("Basic \tx\xc3\xa9")),
            "CONNECT 10.1.2.3:1 HTTP/1.1\r\nHost: 10.1.2.3:1\r\nProxy-Authorization: Basic \tx\xc3\xa9\r\n\r\n");
}

// A reply parser's verdict as one comparable text.
template <class T>
std::string verdict(const net::detail::Reply<T>& reply) {
  using namespace net::detail;
  // total is the full length the reply needs, not the number of bytes still missing.
  if (auto* i = std::get_if<Incomplete>(&reply)) return "need " + std::to_string(i->total);
  if (auto* r = std::get_if<Refused>(&reply)) return "refused: " + r->reason;
  // Only a SOCKS5 method choice carries a value to report; any other reply that is neither
  // incomplete nor refused is a grant.
  if constexpr (std::is_same_v<T, Socks5Method>) {
    return std::get<Socks5Method>(reply) == Socks5Method::UserPassword ? "password" : "no authentication";
  } else {
    return "granted";
  }
}

std::string request_text(const net::detail::Request& request) {
  // A builder either gives the request bytes or refuses, for example when a length does not fit.
  if (auto* r = std::get_if<net::detail::Refused>(&request)) return "refused: " + r->reason;
  return std::get<std::string>(request);
}

TEST(ProxyWireTest, RequestsByteForByte) {
  using namespace net::detail;
  using std::string;
  // 255 bytes is the longest user, password or host these builders accept; 256 is refused.
  const string name255(255, 'n'), name256(256, 'n');
  struct Case {
    const char* name;
    string built;
    string expected;
  } cases[] = {
      {"SOCKS4a name", socks4a_request("svc.example", 8443), string("\x04\x01\x20\xfb\0\0\0\x01\0svc.example\0", 21)},
      {"SOCKS4 address", socks4a_request("10.1.2.3", 1), string("\x04\x01\x00\x01\x0a\x01\x02\x03\0", 9)},
      {"SOCKS4a dotted name that is no address", socks4a_request("1.2.3.4.5", 80),
       string("\x04\x01\x00\x50\0\0\0\x01\0" "1.2.3.4.5\0", 19)},
      {"SOCKS5 greeting", socks5_greeting(false), string("\x05\x01\x00", 3)},
      {"SOCKS5 greeting with password", socks5_greeting(true), string("\x05\x02\x00\x02", 4)},
      {"SOCKS5 password", request_text(socks5_password_request({"user", "p\xc3\xa9"})),
       string("\x01\x04user\x03p\xc3\xa9", 10)},
      {"SOCKS5 empty password", request_text(socks5_password_request({"u", ""})), string("\x01\x01u\x00", 4)},
      {"SOCKS5 255-byte user", request_text(socks5_password_request({name255, "p"})).substr(0, 3),
       string("\x01\xff", 2) + "n"},
      {"SOCKS5 256-byte user", request_text(socks5_password_request({name256, "p"})),
       "refused: SOCKS5 user or password longer than 255 bytes"},
      {"SOCKS5 256-byte password", request_text(socks5_password_request({"u", name256})),
       "refused: SOCKS5 user or password longer than 255 bytes"},
      {"SOCKS5 name", request_text(socks5_connect_request("svc.example", 8443)),
       string("\x05\x01\x00\x03\x0bsvc.example\x20\xfb", 18)},
      {"SOCKS5 address", request_text(socks5_connect_request("127.0.0.1", 443)),
       string("\x05\x01\x00\x01\x7f\x00\x00\x01\x01\xbb", 10)},
      {"SOCKS5 255-byte name", request_text(socks5_connect_request(name255, 1)).substr(0, 6),
       string("\x05\x01\x00\x03\xffn", 6)},
      {"SOCKS5 256-byte name", request_text(socks5_connect_request(name256, 1)), "refused: host name too long for SOCKS5"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

// Each parser first asks for the fixed head, then for the total its header announces, and decides
// only once it has that many bytes.
TEST(ProxyWireTest, RepliesAskForExactlyTheirLengthThenDecide) {
  using namespace net::detail;
  using std::string;
  auto socks4 = [](std::string_view r) { return verdict(parse_socks4_reply(r)); };
  auto choice = [](std::string_view r) { return verdict(parse_socks5_choice(r, false)); };
  auto choice_offered = [](std::string_view r) { return verdict(parse_socks5_choice(r, true)); };
  auto password = [](std::string_view r) { return verdict(parse_socks5_password_reply(r)); };
  auto socks5 = [](std::string_view r) { return verdict(parse_socks5_reply(r)); };
  // A SOCKS5 reply with a name asks for 5 bytes to learn the name length, then for length + 7: 3 +
  // 7 = 10 for "abc", 0 + 7 = 7 for an empty name, and 255 + 7 = 262 for the longest.
  struct Case {
    const char* name;
    std::function<string(std::string_view)> parse;
    string received;
    // With the password method offered, the proxy may still pick no authentication, but picking
    // the password method when it was not offered is refused.
    string expected;
  } cases[] = {
      {"SOCKS4 nothing yet", socks4, "", "need 8"},
      {"SOCKS4 partial", socks4, string("\x00\x5a\x00", 3), "need 8"},
      {"SOCKS4 granted", socks4, string("\x00\x5a\x00\x00\x00\x00\x00\x00", 8), "granted"},
      {"SOCKS4 rejected", socks4, string("\x00\x5b\x00\x00\x00\x00\x00\x00", 8),
       "refused: SOCKS4 proxy refused the connection (code 91)"},
      {"SOCKS4 version 4 in the reply", socks4, string("\x04\x5a\x00\x00\x00\x00\x00\x00", 8),
       "refused: SOCKS4 reply has an invalid version"},
      {"SOCKS5 choice partial", choice, "\x05", "need 2"},
      {"SOCKS5 no authentication", choice, string("\x05\x00", 2), "no authentication"},
      {"SOCKS5 password not offered", choice, string("\x05\x02", 2),
       "refused: SOCKS5 proxy accepts none of the offered authentication methods"},
      {"SOCKS5 password offered", choice_offered, string("\x05\x02", 2), "password"},
      {"SOCKS5 no authentication though offered", choice_offered, string("\x05\x00", 2), "no authentication"},
      {"SOCKS5 nothing acceptable", choice_offered, string("\x05\xff", 2),
       "refused: SOCKS5 proxy accepts none of the offered authentication methods"},
      {"SOCKS5 choice of version 4", choice, string("\x04\x00", 2), "refused: SOCKS5 reply has an invalid version"},
      {"SOCKS5 password partial", password, "\x01", "need 2"},
      {"SOCKS5 password accepted", password, string("\x01\x00", 2), "granted"},
      {"SOCKS5 password rejected", password, string("\x01\x01", 2),
       "refused: SOCKS5 proxy rejected the user name or password"},
      {"SOCKS5 password reply of version 9", password, string("\x09\x00", 2),
       "refused: SOCKS5 authentication reply has an invalid version"},
      {"SOCKS5 password reply of version 5", password, string("\x05\x00", 2),
       "refused: SOCKS5 authentication reply has an invalid version"},
      {"SOCKS5 reply head", socks5, string("\x05\x00\x00", 3), "need 4"},
      {"SOCKS5 IPv4 reply partial", socks5, string("\x05\x00\x00\x01\x7f", 5), "need 10"},
      {"SOCKS5 IPv4 reply", socks5, string("\x05\x00\x00\x01\x7f\0\0\x01\x01\xbb", 10), "granted"},
      {"SOCKS5 IPv6 reply partial", socks5, string("\x05\x00\x00\x04", 4), "need 22"},
      {"SOCKS5 IPv6 reply", socks5, string("\x05\x00\x00\x04", 4) + string(18, '\0'), "granted"},
      {"SOCKS5 name reply before its length", socks5, string("\x05\x00\x00\x03", 4), "need 5"},
      {"SOCKS5 name reply", socks5, string("\x05\x00\x00\x03\x03" "abc\x01\xbb", 10), "granted"},
      {"SOCKS5 empty name reply", socks5, string("\x05\x00\x00\x03\x00\x01\xbb", 7), "granted"},
      {"SOCKS5 longest name reply partial", socks5, string("\x05\x00\x00\x03\xff", 5), "need 262"},
      {"SOCKS5 refused", socks5, string("\x05\x05\x00\x01", 4), "refused: SOCKS5 proxy refused the connection (code 5)"},
      {"SOCKS5 reply of version 4", socks5, string("\x04\x00\x00\x01", 4), "refused: SOCKS5 reply has an invalid version"},
      {"SOCKS5 unknown address type", socks5, string("\x05\x00\x00\x02", 4),
       "refused: SOCKS5 reply has an invalid address type"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.parse(c.received), c.expected) << c.name;
}

// A fake proxy on 127.0.0.1 for one connection, following a script: for each
// step it reads until the client has sent `expect` bytes in all, then answers
// `reply`; after the last step it closes.
class FakeProxy {
 public:
  // expect counts all bytes received since the connection opened, not the bytes of this step
  // alone.
  struct Step {
    std::size_t expect;
    std::string reply;
  };
  FakeProxy(std::size_t expect, std::string reply) : FakeProxy(std::vector<Step>{{expect, std::move(reply)}}) {}
  // port_ must be declared before fd_: listen_on_loopback fills it in while fd_ is initialised,
  // and members are initialised in declaration order.
  explicit FakeProxy(std::vector<Step> script) : fd_(zud::testing::listen_on_loopback(port_, 1)) {
    thread_ = std::thread([this, script = std::move(script)] {
      // Only one connection is served per fake.
      const int c = ::accept(fd_, nullptr, nullptr);
      // accept fails when the destructor shuts the listening socket down before any client came,
      // and the thread then just returns.
      if (c < 0) return;
      // The 5 s receive timeout keeps a client that stops sending from blocking the thread
      // indefinitely.
      timeval tv{5, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      char buf[512];
      for (const auto& step : script) {
        while (received_.size() < step.expect) {
          const ssize_t n = ::recv(c, buf, sizeof buf, 0);
          // A timeout, an error or the client closing ends the reading; the step is then left
          // unanswered.
          if (n <= 0) break;
          received_.append(buf, static_cast<std::size_t>(n));
        }
        // Falling short stops the script, so later steps are never answered and the connection is
        // closed.
        if (received_.size() < step.expect) break;
        ::send(c, step.reply.data(), step.reply.size(), MSG_NOSIGNAL);
      }
      ::close(c);
    });
  }
  // Shutting down the listening socket wakes a thread still blocked in accept, so the join below
  // cannot hang.
  ~FakeProxy() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  // Joining first means the thread has finished writing received_ before it is read.
  std::string received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  std::uint16_t port_ = 0;  // before fd_, which sets it
  int fd_;
  std::thread thread_;
  std::string received_;
};

net::Outcome<net::Channel> channel_through(const net::Proxy& proxy, const std::string& host) {
  // Each connection gets its own runtime. The target port is always 8443, which the expected
  // request bytes and CONNECT texts include.
  auto runtime = net::Runtime::create(1).value();
  return net::run_on_runtime(*runtime, net::create_channel(runtime, host, 8443, std::nullopt, proxy));
}
// The same with another bound on the connection attempt.
net::Outcome<net::Channel> channel_through(const net::Proxy& proxy, const std::string& host,
                                           std::chrono::milliseconds attempt_limit) {
  auto runtime = net::Runtime::create(1).value();
  auto plan = net::detail::plan_service_channel(host, 8443, std::nullopt, proxy);
  if (plan) plan.value().attempt_limit = attempt_limit;
  return net::run_on_runtime(*runtime, net::detail::open_channel(runtime, std::move(plan)));
}
// Gives "connected" or the report's top-level message, so the cases compare one string.
std::string connect_through(const net::Proxy& proxy, const std::string& host) {
  auto channel = channel_through(proxy, host);
  return channel ? "connected" : channel.report().message();
}

TEST(ConnectorBytesTest, Socks4aSendsTheNameAndSocks4AnAddress) {
  {
    // The fake answers only after 8 + 1 + 12 = 21 bytes, the length of the whole request. The
    // 8-byte answer is the reply the parser test reads as a refusal with code 91, so the attempt
    // stops right after the request.
    FakeProxy fake(8 + 1 + 12, std::string("\x00\x5b\x00\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(connect_through(net::SocksV4{"socks4://127.0.0.1:" + std::to_string(fake.port())}, "svc.example"),
              "transport error");
    // The SOCKS4a form carries the host name itself.
    EXPECT_EQ(fake.received(), std::string("\x04\x01\x20\xfb\x00\x00\x00\x01\x00svc.example\x00", 21));
  }
  {
    FakeProxy fake(9, std::string("\x00\x5b\x00\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(connect_through(net::SocksV4{"socks4://127.0.0.1:" + std::to_string(fake.port())}, "10.1.2.3"),
              "transport error");
    // An address host goes in the request as plain SOCKS4, without a name.
    EXPECT_EQ(fake.received(), std::string("\x04\x01\x20\xfb\x0a\x01\x02\x03\x00", 9));
  }
}

TEST(ConnectorBytesTest, Socks5OffersThePasswordMethodOnlyWithCredentials) {
  {
    // The answer is the one the parser test reads as no acceptable method, so the attempt ends
    // after the greeting.
    FakeProxy fake(3, std::string("\x05\xff", 2));
    EXPECT_EQ(connect_through(net::SocksV5{"socks5://127.0.0.1:" + std::to_string(fake.port()), std::nullopt},
                              "svc.example"),
              "transport error");
    // Without credentials only one method is offered.
    EXPECT_EQ(fake.received(), std::string("\x05\x01\x00", 3));
  }
  {
    FakeProxy fake(4, std::string("\x05\xff", 2));
    EXPECT_EQ(connect_through(net::SocksV5{"socks5://127.0.0.1:" + std::to_string(fake.port()), net::Auth{"u", "p"}},
                              "svc.example"),
              "transport error");
    // With credentials the password method is offered as well.
    EXPECT_EQ(fake.received(), std::string("\x05\x02\x00\x02", 4));
  }
}

TEST(ConnectorBytesTest, Socks5PasswordReplyMustBeVersionOne) {
  const std::string greeting("\x05\x02\x00\x02", 4), password("\x01\x01u\x01p", 5);
  const std::string request("\x05\x01\x00\x03\x0bsvc.example\x20\xfb", 18);
  const std::string granted("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10);
  // One reply version is accepted and two are not; the later script steps only matter for the
  // accepted one.
  for (const char version : {'\x01', '\x09', '\x05'}) {
    SCOPED_TRACE(int(version));
    // The expect values add up: the greeting, then the password request, then the CONNECT request.
    FakeProxy fake({{greeting.size(), "\x05\x02"},
                    {greeting.size() + password.size(), std::string{version, '\0'}},
                    {greeting.size() + password.size() + request.size(), granted}});
    EXPECT_EQ(connect_through(net::SocksV5{"socks5://127.0.0.1:" + std::to_string(fake.port()), net::Auth{"u", "p"}},
                              "svc.example"),
              "transport error");  // the fake is no TLS server, so even version 1 ends here
    // Only an exchange of version 1 goes on to the CONNECT request.
    EXPECT_EQ(fake.received(), greeting + password + (version == 1 ? request : std::string()));
  }
}

TEST(ConnectorBytesTest, ConnectRequestAndAReplyThatNeverEnds) {
  const std::string expected =
      "CONNECT svc.example:8443 HTTP/1.1\r\nHost: svc.example:8443\r\nProxy-Authorization: tok\t1\r\n\r\n";
  FakeProxy fake(expected.size(), "HTTP/1.1 200 OK\r\n" + std::string(9000, 'x'));
  // The credential has a tab in it and must still appear verbatim in the request.
  EXPECT_EQ(connect_through(net::Tunnel{"http://127.0.0.1:" + std::to_string(fake.port()), std::string("tok\t1")},
                            "svc.example"),
            "transport error");
  // Nothing is sent after the CONNECT request while its reply is still unfinished.
  EXPECT_EQ(fake.received(), expected);
}

TEST(ConnectorBytesTest, SilentProxiesEndTheAttemptAtTheLimit) {
  using namespace std::chrono_literals;
  // The listener accepts connections but never answers, for each of the three proxy kinds in turn.
  channel_test::SilentListener silent;
  const std::string at = "127.0.0.1:" + std::to_string(silent.port());
  const std::vector<net::Proxy> proxies = {net::SocksV4{"socks4://" + at}, net::SocksV5{"socks5://" + at, std::nullopt},
                                           net::Tunnel{"http://" + at, std::nullopt}};
  zud::testing::ends_within(600s, "connections through silent proxies", [&] {
    for (const auto& proxy : proxies) {
      // The 200 ms bound keeps the three attempts short, and the expected text names that same
      // limit.
      auto channel = channel_through(proxy, "svc.example", 200ms);
      ASSERT_FALSE(channel);
      EXPECT_EQ(channel.report().message(), "transport error");
      EXPECT_NE(channel.report().chain_text().find("no connection within 200 ms: still waiting for the proxy handshake"),
                std::string::npos)
          << channel.report().chain_text();
    }
  });
}

TEST(ConnectorBytesTest, AFailedAttemptLogsItsCausesWithoutSecrets) {
  const std::string greeting("\x05\x02\x00\x02", 4);
  // The password request is 4 + 12 = 16 bytes, the second count being the length of
  // "s3cret-pass!", which the fake must receive before it answers.
  const std::string password = std::string("\x01\x01u\x0c", 4) + "s3cret-pass!";
  struct Case {
    const char* name;
    std::vector<FakeProxy::Step> script;
    std::function<net::Proxy(const std::string&)> proxy;
    std::string cause;
  };
  // The CONNECT cases reply after 20 bytes and the SOCKS4 case after 9, both before the whole
  // request has arrived. The client reads the answer only after sending everything, so answering
  // early is fine. The failure field is the whole chain joined by ": ".
  const std::vector<Case> cases = {
      {"SOCKS5 password refused",
       {{greeting.size(), "\x05\x02"}, {greeting.size() + password.size(), std::string("\x01\x01", 2)}},
       [](const std::string& at) { return net::SocksV5{"socks5://" + at, net::Auth{"u", "s3cret-pass!"}}; },
       "transport error: SOCKS5 proxy rejected the user name or password"},
      {"CONNECT answered 407",
       {{20, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"}},
       [](const std::string& at) { return net::Tunnel{"http://" + at, std::string("Basic s3cret-pass!")}; },
       "transport error: unsuccessful tunnel: HTTP/1.1 407 Proxy Authentication Required"},
      {"CONNECT reply cut short",
       {{20, "HTTP/1.1 200 OK\r\n"}},
       [](const std::string& at) { return net::Tunnel{"http://" + at, std::nullopt}; },
       "transport error: unexpected eof while tunneling"},
      {"CONNECT reply that never ends",
       {{20, "HTTP/1.1 200 OK\r\n" + std::string(9000, 'x')}},
       [](const std::string& at) { return net::Tunnel{"http://" + at, std::nullopt}; },
       "transport error: proxy headers too long for tunnel"},
      {"SOCKS4 refused",
       {{9, std::string("\x00\x5b\x00\x00\x00\x00\x00\x00", 8)}},
       [](const std::string& at) { return net::SocksV4{"socks4://" + at}; },
       "transport error: SOCKS4 proxy refused the connection (code 91)"},
  };
  for (const auto& c : cases) {
    zud::testing::ScopedCapture capture;
    FakeProxy fake(c.script);
    EXPECT_EQ(connect_through(c.proxy("127.0.0.1:" + std::to_string(fake.port())), "svc.example"), "transport error")
        << c.name;
    std::vector<std::string> failures;
    for (const auto& e : capture->events()) {
      if (e.target == "zar_ovadevi_zizezi" && e.message == "Connection attempt failed") failures.push_back(e.field("error"));
      // Every field of every captured event is searched, not just the failure event, so the secret
      // may not show up anywhere in the log.
      for (const auto& [name, value] : e.fields) EXPECT_EQ(value.find("s3cret"), std::string::npos) << c.name << ": " << value;
    }
    // One attempt must log exactly one failure.
    ASSERT_EQ(failures.size(), 1u) << c.name;
    EXPECT_EQ(failures[0], c.cause) << c.name;
  }
}

}  // namespace
