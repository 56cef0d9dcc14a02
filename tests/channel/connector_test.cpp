// What the connectors send and how they judge a proxy's reply, checked
// against fake proxies that record the bytes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "connect.hpp"
#include "zar_ovadevi_zizezi/channel.hpp"

namespace net = zar_ovadevi_zizezi;
using net::detail::TunnelReply;

namespace {

TEST(TunnelReplyTest, Rules) {
  struct Case {
    std::string received;
    std::size_t first;
    TunnelReply expected;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 Connection established\r\n\r\n", 39, TunnelReply::Established},
      {"HTTP/1.0 200 OK\r\n\r\n", 19, TunnelReply::Established},
      {"HTTP/1.1 200 OK\r\nX: y\r\n", 23, TunnelReply::Incomplete},
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", 46, TunnelReply::Refused},
      {"HTTP/1.1 403 Forbidden\r\n\r\n", 26, TunnelReply::Refused},
      {"HTTP/2 200\r\n\r\n", 14, TunnelReply::Refused},
      {"HTTP/1.1 20", 11, TunnelReply::Refused},  // first read shorter than 12 bytes
      {"HTTP/1.1 200 OK\r\n\r\n", 11, TunnelReply::Refused},
  };
  for (const auto& c : cases) EXPECT_EQ(net::detail::judge_tunnel_reply(c.received, c.first), c.expected) << c.received;
  EXPECT_EQ(net::detail::connect_request_text("svc.example", 8443, std::nullopt),
            "CONNECT svc.example:8443 HTTP/1.1\r\nHost: svc.example:8443\r\n\r\n");
  EXPECT_EQ(net::detail::connect_request_text("10.1.2.3", 1, std::string("Basic \tx\xc3\xa9")),
            "CONNECT 10.1.2.3:1 HTTP/1.1\r\nHost: 10.1.2.3:1\r\nProxy-Authorization: Basic \tx\xc3\xa9\r\n\r\n");
}

TEST(ServerNameTest, DnsNamesAndAddresses) {
  for (const char* good : {"localhost", "svc.example.org", "a-b.c_d.example", "127.0.0.1", "::1", "svc.example."}) {
    EXPECT_TRUE(net::detail::is_valid_server_name(good)) << good;
  }
  for (const char* bad : {"", "[::1]", "a/b", "user@host", "-a.example", "a..b", "1.2.3.4.5", "a b"}) {
    EXPECT_FALSE(net::detail::is_valid_server_name(bad)) << bad;
  }
}

// A one-shot fake proxy on 127.0.0.1: reads what the client sends first
// (up to `expect` bytes), answers `reply`, and closes.
class FakeProxy {
 public:
  FakeProxy(std::size_t expect, std::string reply) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, expect, reply] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      timeval tv{5, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      char buf[512];
      while (received_.size() < expect) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        received_.append(buf, static_cast<std::size_t>(n));
      }
      ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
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
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  int fd_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::string received_;
};

std::string connect_through(const net::Proxy& proxy, const std::string& host) {
  auto runtime = net::Runtime::create(1).value();
  auto channel = net::run_on_runtime(*runtime, net::create_channel(runtime, host, 8443, std::nullopt, proxy));
  return channel ? "connected" : channel.report().message();
}

TEST(ConnectorBytesTest, Socks4aSendsTheNameAndSocks4AnAddress) {
  {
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
    FakeProxy fake(3, std::string("\x05\xff", 2));
    EXPECT_EQ(connect_through(net::SocksV5{"socks5://127.0.0.1:" + std::to_string(fake.port()), std::nullopt},
                              "svc.example"),
              "transport error");
    EXPECT_EQ(fake.received(), std::string("\x05\x01\x00", 3));
  }
  {
    FakeProxy fake(4, std::string("\x05\xff", 2));
    EXPECT_EQ(connect_through(net::SocksV5{"socks5://127.0.0.1:" + std::to_string(fake.port()), net::Auth{"u", "p"}},
                              "svc.example"),
              "transport error");
    EXPECT_EQ(fake.received(), std::string("\x05\x02\x00\x02", 4));
  }
}

TEST(ConnectorBytesTest, ConnectRequestAndAReplyThatNeverEnds) {
  const std::string expected =
      "CONNECT svc.example:8443 HTTP/1.1\r\nHost: svc.example:8443\r\nProxy-Authorization: tok\t1\r\n\r\n";
  FakeProxy fake(expected.size(), "HTTP/1.1 200 OK\r\n" + std::string(9000, 'x'));
  EXPECT_EQ(connect_through(net::Tunnel{"http://127.0.0.1:" + std::to_string(fake.port()), std::string("tok\t1")},
                            "svc.example"),
            "transport error");
  EXPECT_EQ(fake.received(), expected);
}

}  // namespace
