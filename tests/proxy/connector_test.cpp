// What the proxy connectors send and how a channel ends when a proxy refuses,
// cuts short or says nothing, against fake proxies that record the bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "channel_core.hpp"
#include "channel_plan.hpp"
#include "support/bounded_wait.hpp"
#include "support/capture.hpp"
#include "support/loopback.hpp"
#include "support/scripted_peer.hpp"
#include "zar_ovadevi_zizezi/channel.hpp"
#include "zud/text/utf8.hpp"

namespace net = zar_ovadevi_zizezi;

namespace {

// Concatenates `times` copies of text; zero or a negative count gives an empty string.
std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A fake proxy on 127.0.0.1 for one connection, following a script: for each
// step it reads until the client has sent `expect` bytes in all, then answers
// `reply`; after the last step it closes.
class FakeProxy {
 public:
  struct Step {
    std::size_t expect;
    std::string reply;
  };
  // One-step script: wait for `expect` bytes, send `reply`, then close.
  FakeProxy(std::size_t expect, std::string reply) : FakeProxy(std::vector<Step>{{expect, std::move(reply)}}) {}
  explicit FakeProxy(std::vector<Step> script) : fd_(zud::testing::listen_on_loopback(port_, 1)) {
    // The thread captures this and writes received_, so the destructor and received() join it
    // before the members go away or are read.
    thread_ = std::thread([this, script = std::move(script)] {
      // A failed accept ends the thread with nothing received and no reply sent.
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      // The 5-second receive timeout stops the fake from hanging when the client sends fewer bytes
      // than a step expects; recv then fails and reading stops.
      timeval tv{5, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      char buf[512];
      for (const auto& step : script) {
        // expect counts every byte since the connection began, not the bytes of this step. A
        // second step after a 4-byte greeting and a 5-byte password therefore waits for 9.
        while (received_.size() < step.expect) {
          const ssize_t n = ::recv(c, buf, sizeof buf, 0);
          // Zero means the client closed, and negative means an error or the timeout; either ends
          // reading for this step.
          if (n <= 0) break;
          received_.append(buf, static_cast<std::size_t>(n));
        }
        // If the count is still short, no reply is sent and later steps are skipped, so the client
        // sees the connection close.
        if (received_.size() < step.expect) break;
        ::send(c, step.reply.data(), step.reply.size(), MSG_NOSIGNAL);
      }
      ::close(c);
    });
  }
  ~FakeProxy() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  std::string received() {
    // Joining first means received_ is read only after the script has run and the thread's writes
    // are complete.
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
  // A one-thread runtime, a fixed target port of 8443 and no CA certificate. The fakes never speak
  // TLS, so no attempt gets past the proxy step.
  auto runtime = net::Runtime::create(1).value();
  return net::run_on_runtime(*runtime, net::create_channel(runtime, host, 8443, std::nullopt, proxy));
}
// The same with another bound on the connection attempt.
net::Outcome<net::Channel> channel_through(const net::Proxy& proxy, const std::string& host,
                                           std::chrono::milliseconds attempt_limit) {
  auto runtime = net::Runtime::create(1).value();
  // The channel is planned first so that its attempt_limit can be overridden. A failed plan is
  // passed on to open_channel unchanged.
  auto plan = net::detail::plan_service_channel(host, 8443, std::nullopt, proxy);
  if (plan) plan.value().attempt_limit = attempt_limit;
  return net::run_on_runtime(*runtime, net::detail::open_channel(runtime, std::move(plan)));
}
std::string connect_through(const net::Proxy& proxy, const std::string& host) {
  auto channel = channel_through(proxy, host);
  // Reduces the outcome to "connected" or the report's top-level message, which the byte tests
  // compare.
  return channel ? "connected" : channel.report().message();
}

TEST(ConnectorBytesTest, Socks4aSendsTheNameAndSocks4AnAddress) {
  {
    // Expects 21 bytes: the 8-byte header, the empty user id's NUL and "svc.example" with its NUL.
    // The reply's 0x5b (91) is a refusal, so the attempt stops there.
    FakeProxy fake(8 + 1 + 12, std::string("\x00\x5b\x00\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(connect_through(net::SocksV4{"socks4://127.0.0.1:" + std::to_string(fake.port())}, "svc.example"),
              "transport error");
    EXPECT_EQ(fake.received(), std::string("\x04\x01\x20\xfb\x00\x00\x00\x01\x00svc.example\x00", 21));
  }
  {
    FakeProxy fake(9, std::string("\x00\x5b\x00\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(connect_through(net::SocksV4{"socks4://127.0.0.1:" + std::to_string(fake.port())}, "10.1.2.3"),
              "transport error");
    EXPECT_EQ(fake.received(), std::string("\x04\x01\x20\xfb\x0a\x01\x02\x03\x00", 9));
  }
}

TEST(ConnectorBytesTest, Socks5OffersThePasswordMethodOnlyWithCredentials) {
  {
    // The reply 05 ff means no offered method is acceptable, so nothing follows the greeting.
    FakeProxy fake(3, std::string("\x05\xff", 2));
    EXPECT_EQ(connect_through(net::SocksV5{"socks5://127.0.0.1:" + std::to_string(fake.port()), std::nullopt},
                              "svc.example"),
              "transport error");
    // Version 5 offering one method, 00 (no authentication).
    EXPECT_EQ(fake.received(), std::string("\x05\x01\x00", 3));
  }
  {
    FakeProxy fake(4, std::string("\x05\xff", 2));
    EXPECT_EQ(connect_through(net::SocksV5{"socks5://127.0.0.1:" + std::to_string(fake.port()), net::Auth{.user = "u", .password = "p"}},
                              "svc.example"),
              "transport error");
    // With credentials two methods are offered: 00 and 02 (user name and password).
    EXPECT_EQ(fake.received(), std::string("\x05\x02\x00\x02", 4));
  }
}

TEST(ConnectorBytesTest, Socks5PasswordReplyMustBeVersionOne) {
  // The password message is version 1, then length 1 with "u" and length 1 with "p". The request
  // is version 5, CONNECT, a reserved byte, address type 3 (name), length 11, the name and port
  // 0x20fb, 18 bytes in all.
  const std::string greeting("\x05\x02\x00\x02", 4), password("\x01\x01u\x01p", 5);
  const std::string request("\x05\x01\x00\x03\x0bsvc.example\x20\xfb", 18);
  const std::string granted("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10);
  // The status byte is 0 in every reply, so only the version byte decides whether the exchange
  // goes on.
  for (const char version : {'\x01', '\x09', '\x05'}) {
    SCOPED_TRACE(int(version));
    // Steps use running totals: the method 02 answer after 4 bytes, the password reply after 9,
    // and the CONNECT reply after 27.
    FakeProxy fake({{greeting.size(), "\x05\x02"},
                    {greeting.size() + password.size(), std::string{version, '\0'}},
                    {greeting.size() + password.size() + request.size(), granted}});
    EXPECT_EQ(connect_through(net::SocksV5{"socks5://127.0.0.1:" + std::to_string(fake.port()), net::Auth{.user = "u", .password = "p"}},
                              "svc.example"),
              "transport error");  // the fake is no TLS server, so even version 1 ends here
    // Only an exchange of version 1 goes on to the CONNECT request.
    EXPECT_EQ(fake.received(), greeting + password + (version == 1 ? request : std::string()));
  }
}

TEST(ConnectorBytesTest, ConnectRequestAndAReplyThatNeverEnds) {
  const std::string expected =
      "CONNECT svc.example:8443 HTTP/1.1\r\nHost: svc.example:8443\r\nProxy-Authorization: tok\t1\r\n\r\n";
  // A status line followed by 9000 bytes with no blank line; the connector gives up on the headers
  // instead of reading on.
  FakeProxy fake(expected.size(), "HTTP/1.1 200 OK\r\n" + std::string(9000, 'x'));
  EXPECT_EQ(connect_through(net::Tunnel{"http://127.0.0.1:" + std::to_string(fake.port()), std::string("tok\t1")},
                            "svc.example"),
            "transport error");
  EXPECT_EQ(fake.received(), expected);
}

TEST(ConnectorBytesTest, SilentProxiesEndTheAttemptAtTheLimit) {
  using namespace std::chrono_literals;
  zud::testing::SilentListener silent;
  const std::string at = "127.0.0.1:" + std::to_string(silent.port());
  const std::vector<net::Proxy> proxies = {net::SocksV4{"socks4://" + at}, net::SocksV5{"socks5://" + at, std::nullopt},
                                           net::Tunnel{"http://" + at, std::nullopt}};
  // ends_within bounds the whole loop at 600 s, while each of the three attempts must end at its
  // own 200 ms limit.
  zud::testing::ends_within(600s, "connections through silent proxies", [&] {
    for (const auto& proxy : proxies) {
      auto channel = channel_through(proxy, "svc.example", 200ms);
      // ASSERT_FALSE returns only from the lambda, so it also skips the proxies left in the loop.
      ASSERT_FALSE(channel);
      EXPECT_EQ(channel.report().message(), "transport error");
      // The limit in milliseconds and the stage reached appear only in the chain text, not in the
      // top-level message.
      EXPECT_NE(channel.report().chain_text().find("no connection within 200 ms: still waiting for the proxy handshake"),
                std::string::npos)
          << channel.report().chain_text();
    }
  });
}

TEST(ConnectorBytesTest, AFailedAttemptLogsItsCausesWithoutSecrets) {
  const std::string greeting("\x05\x02\x00\x02", 4);
  // User "u", then a password length of 0x0c, 12, the length of "s3cret-pass!".
  const std::string password = std::string("\x01\x01u\x0c", 4) + "s3cret-pass!";
  struct Case {
    const char* name;
    std::vector<FakeProxy::Step> script;
    std::function<net::Proxy(const std::string&)> proxy;
    std::string cause;
  };
  // The HTTP scripts reply after only 20 bytes, before the CONNECT request is complete. The SOCKS4
  // script replies after 9 of the 21 request bytes.
  const std::vector<Case> cases = {
      {"SOCKS5 password refused",
       {{greeting.size(), "\x05\x02"}, {greeting.size() + password.size(), std::string("\x01\x01", 2)}},
       [](const std::string& at) { return net::SocksV5{"socks5://" + at, net::Auth{.user = "u", .password = "s3cret-pass!"}}; },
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
      // The proxy's status line arrives as it was sent: terminal escapes and
      // bytes that are no UTF-8, 64 of them kept.
      {"CONNECT answered with terminal escapes",
       {{20, "HTTP/1.1 502 " + repeated("\x1b[31m\xff\xfe", 30) + "\r\n\r\n"}},
       [](const std::string& at) { return net::Tunnel{"http://" + at, std::nullopt}; },
       "transport error: unsuccessful tunnel: HTTP/1.1 502 " +
           repeated("\\u{1b}[31m\xef\xbf\xbd\xef\xbf\xbd", 7) + "\\u{1b}["},
  };
  for (const auto& c : cases) {
    // A capture per case, so events from one case are not counted in the next.
    zud::testing::ScopedCapture capture;
    FakeProxy fake(c.script);
    EXPECT_EQ(connect_through(c.proxy("127.0.0.1:" + std::to_string(fake.port())), "svc.example"), "transport error")
        << c.name;
    std::vector<std::string> failures;
    for (const auto& e : capture->events()) {
      // Only events with this target and message count as failure reports; each case must produce
      // exactly one.
      if (e.target == "zar_ovadevi_zizezi" && e.message == "Connection attempt failed") {
        failures.push_back(e.field("error"));
        // Where the report was made, from the source tree's folders on.
        EXPECT_THAT(e.field("location"), ::testing::MatchesRegex("zar-ovadevi-zizezi/src/lib/[a-z_]+\\.cpp:[0-9]+"))
            << c.name;
      }
      // Every field of every captured event, not only the failure reports, must lack the password
      // text, be valid UTF-8 and hold no byte below 0x20 or 0x7f.
      for (const auto& [name, value] : e.fields) {
        EXPECT_EQ(value.find("s3cret"), std::string::npos) << c.name << ": " << value;
        EXPECT_TRUE(zud::text::valid_utf8(value)) << c.name << ": " << value;
        EXPECT_TRUE(std::none_of(value.begin(), value.end(), [](unsigned char ch) { return ch < 0x20 || ch == 0x7f; }))
            << c.name << ": " << value;
      }
    }
    // ASSERT stops the whole loop at the first case that does not log exactly one failure.
    ASSERT_EQ(failures.size(), 1u) << c.name;
    EXPECT_EQ(failures[0], c.cause) << c.name;
  }
}

}  // namespace
