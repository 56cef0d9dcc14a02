#include <gtest/gtest.h>

#include <string>

#include "zar_ovadevi_zizezi/uri.hpp"

namespace zar_ovadevi_zizezi {
namespace {

struct Accepted {
  std::string input;
  std::string scheme;
  std::string authority;
  std::string host;
  int port;  // -1: none
  std::string path;
  std::string text;
};

TEST(Uri, AcceptedForms) {
  const Accepted cases[] = {
      {"https://example.com:443", "https", "example.com:443", "example.com", 443, "/", "https://example.com:443/"},
      {"HTTP://Example.com", "http", "Example.com", "Example.com", -1, "/", "http://Example.com/"},
      {"HtTpS://h:8443/a/b?q=1#frag", "https", "h:8443", "h", 8443, "/a/b", "https://h:8443/a/b?q=1"},
      {"socks5://user:pa%40ss@proxy:1080", "socks5", "user:pa%40ss@proxy:1080", "proxy", 1080, "/",
       "socks5://user:pa%40ss@proxy:1080/"},
      {"SOCKS5://p", "SOCKS5", "p", "p", -1, "/", "SOCKS5://p/"},
      {"https://[::1]:50051", "https", "[::1]:50051", "[::1]", 50051, "/", "https://[::1]:50051/"},
      {"http://[fe80::1%25eth0]:80/", "http", "[fe80::1%25eth0]:80", "[fe80::1%25eth0]", 80, "/",
       "http://[fe80::1%25eth0]:80/"},
      {"proxy.local:3128", "", "proxy.local:3128", "proxy.local", 3128, "", "proxy.local:3128"},
      {"127.0.0.1:1080", "", "127.0.0.1:1080", "127.0.0.1", 1080, "", "127.0.0.1:1080"},
      {"localhost", "", "localhost", "localhost", -1, "", "localhost"},
      {"h", "", "h", "h", -1, "", "h"},
      {"host:", "", "host:", "host", -1, "", "host:"},
      {"https://a/b:443", "https", "a", "a", -1, "/b:443", "https://a/b:443"},
      {"https://x@y:443", "https", "x@y:443", "y", 443, "/", "https://x@y:443/"},
      {"https://h?x", "https", "h", "h", -1, "/", "https://h/?x"},
      {"/just/a/path", "", "", "", -1, "/just/a/path", "/just/a/path"},
      {"*", "", "", "", -1, "*", "*"},
      {"https://h:0065535", "https", "h:0065535", "h", 65535, "/", "https://h:0065535/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto r = Uri::parse(c.input);
    ASSERT_TRUE(r.ok()) << r.report().message();
    const Uri& u = r.value();
    EXPECT_EQ(u.scheme(), c.scheme);
    EXPECT_EQ(u.has_scheme(), !c.scheme.empty());
    EXPECT_EQ(u.authority(), c.authority);
    EXPECT_EQ(u.host(), c.host);
    EXPECT_EQ(u.port() ? int(*u.port()) : -1, c.port);
    EXPECT_EQ(u.path(), c.path);
    EXPECT_EQ(u.text(), c.text);
  }
}

TEST(Uri, RejectedWithTheirMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "empty string"},
      {" ", "invalid uri character"},
      {"https://a b:443", "invalid uri character"},
      {"https://h\t:443", "invalid uri character"},
      {"https://h:443/a b", "invalid uri character"},
      {"https://h:443/a?b c", "invalid uri character"},
      {"https://h\xc3\xa9:443", "invalid uri character"},
      {"?", "invalid uri character"},
      {"https://::1:443", "invalid authority"},
      {"::1", "invalid authority"},
      {"https://h:1:2", "invalid authority"},
      {"https://[::1:443", "invalid authority"},
      {"https://::1]:443", "invalid authority"},
      {"https://[::1]x:443", "invalid authority"},
      {"https://a[::1]:443", "invalid authority"},
      {"https://user@", "invalid authority"},
      {"https://h%20x", "invalid authority"},
      {"https://[1:2:3:4:5:6:7:8:9:0]", "invalid authority"},
      {"https://h:abc", "invalid port"},
      {"https://h:65536", "invalid port"},
      {"h:-1", "invalid port"},
      {"https://", "invalid format"},
      {"socks5:///x", "invalid format"},
      {"host:80/path", "invalid format"},
      {"://host", "invalid scheme"},
      {std::string(65, 'a') + "://h", "scheme too long"},
      {std::string(65535, 'a'), "uri too long"},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input.size() > 80 ? input.substr(0, 80) : input);
    auto r = Uri::parse(input);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.report().message(), message);
  }
  // Boundaries that still parse.
  EXPECT_TRUE(Uri::parse(std::string(64, 'a') + "://h").ok());
  EXPECT_TRUE(Uri::parse(std::string(65534, 'a')).ok());
}

TEST(Uri, DefaultPortsFollowTheScheme) {
  const std::pair<std::string, int> cases[] = {
      {"https://p", 443}, {"HTTPS://p", 443}, {"http://p", 80},   {"socks5://p", 80},
      {"socks4://p", 80}, {"p", 80},          {"https://p:8", 8}, {"[::1]", 80},
  };
  for (const auto& [input, port] : cases) {
    SCOPED_TRACE(input);
    auto r = Uri::parse(input);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().port_or_default(), port);
  }
  EXPECT_EQ(Uri::parse("https://[::1]:9").value().host_unbracketed(), "::1");
}

}  // namespace
}  // namespace zar_ovadevi_zizezi
