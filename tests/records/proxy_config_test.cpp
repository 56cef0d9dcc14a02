/*
 * Checks read_proxy_config_json, which reads a JSON text into a ProxyConfig and gives nullopt for
 * any text it rejects. The table covers the object form keyed by "type" and the short array form,
 * each proxy kind's fields given as an object or as a positional array, and the many texts that
 * must be rejected. A second test pins how deeply values may nest.
 */
#include <gtest/gtest.h>

#include "records/proxy_config.hpp"

namespace zud::api {
namespace {

namespace net = zar_ovadevi_zizezi;

// expected is nullopt for a text that must be rejected; otherwise it is the exact config, compared
// with ==.
struct Case {
  const char* text;
  std::optional<net::ProxyConfig> expected;
};

// "system" and "no_proxy" ignore any other members; "proxy" needs exactly one of socksv4, socksv5
// or http. Each takes an object, whose unknown members are ignored, or an array of exact length.
// http keeps only authentication_header and drops authentication. proxy_url text is not checked;
// "" is accepted. Repeated names, wrong types, "Proxy", trailing text and a bare string or null
// are rejected.
TEST(ProxyConfigReader, Table) {
  const net::ProxyConfig system = net::proxy_config::FromSystem{};
  const net::ProxyConfig direct = net::proxy_config::NoProxy{};
  // Wraps a Proxy as the expected optional config so that proxy cases read inline.
  auto proxy = [](net::Proxy p) { return std::optional<net::ProxyConfig>(net::ProxyConfig(std::move(p))); };
  const Case cases[] = {
      {R"({"type":"system"})", system},
      {" {\"type\":\"no_proxy\"} \t\r\n", direct},
      {R"({"type":"system","socksv4":{"proxy_url":"socks4://h:1"}})", system},
      {R"({"type":"no_proxy","x":[1,2]})", direct},
      {R"(["no_proxy"])", direct},
      {R"(["system"])", system},
      {R"({"socksv4":{"proxy_url":"socks4://h:1"},"type":"proxy"})", proxy(net::SocksV4{"socks4://h:1"})},
      {R"({"type":"proxy","socksv4":["socks4://h:1"]})", proxy(net::SocksV4{"socks4://h:1"})},
      {R"({"type":"proxy","http":{"proxy_url":"http://h:8"}})", proxy(net::Tunnel{"http://h:8", std::nullopt})},
      {R"({"type":"proxy","http":{"proxy_url":"http://h:8","authentication_header":null}})",
       proxy(net::Tunnel{"http://h:8", std::nullopt})},
      {R"({"type":"proxy","http":{"proxy_url":"http://h:8","authentication":{"user":"u","password":"p"}}})",
       proxy(net::Tunnel{"http://h:8", std::nullopt})},
      {R"({"type":"proxy","http":{"proxy_url":"http://h:8","authentication_header":"Basic dTpw"}})",
       proxy(net::Tunnel{"http://h:8", "Basic dTpw"})},
      {R"({"type":"proxy","http":["http://h:8",null]})", proxy(net::Tunnel{"http://h:8", std::nullopt})},
      {R"({"type":"proxy","socksv5":{"proxy_url":"socks5://h:1","authentication":{"password":"p","user":"u","x":1}}})",
       proxy(net::SocksV5{"socks5://h:1", net::Auth{.user = "u", .password = "p"}})},
      {R"({"type":"proxy","socksv5":{"proxy_url":"socks5://h:1","authentication":["u","p"]}})",
       proxy(net::SocksV5{"socks5://h:1", net::Auth{.user = "u", .password = "p"}})},
      {R"({"type":"proxy","socksv5":["socks5://h:1",null]})", proxy(net::SocksV5{"socks5://h:1", std::nullopt})},
      {R"({"type":"proxy","socksv5":{"proxy_url":""}})", proxy(net::SocksV5{"", std::nullopt})},
      // rejected
      {R"(["no_proxy",1])", std::nullopt},
      {R"(["proxy",{"socksv4":{"proxy_url":"x"}}])", std::nullopt},
      {R"(["proxy"])", std::nullopt},
      {R"([])", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"type":"proxy"})", std::nullopt},
      {R"({"type":"proxy","socksv4":{"proxy_url":"a"},"http":{"proxy_url":"b"}})", std::nullopt},
      {R"({"type":"proxy","proxy_url":"a"})", std::nullopt},
      {R"({"type":"Proxy","socksv4":{"proxy_url":"a"}})", std::nullopt},
      {R"({"type":1})", std::nullopt},
      {R"({"type":"system","type":"system"})", std::nullopt},
      {R"({"type":"proxy","http":["http://h:8"]})", std::nullopt},
      {R"({"type":"proxy","http":["http://h:8",null,null]})", std::nullopt},
      {R"({"type":"proxy","socksv4":"socks4://h:1"})", std::nullopt},
      {R"({"type":"proxy","socksv4":null})", std::nullopt},
      {R"({"type":"proxy","socksv4":{}})", std::nullopt},
      {R"({"type":"proxy","socksv4":{"proxy_url":1}})", std::nullopt},
      {R"({"type":"proxy","socksv4":{"proxy_url":"a","proxy_url":"a"}})", std::nullopt},
      {R"({"type":"proxy","socksv5":{"proxy_url":"a","authentication":{"user":"u"}}})", std::nullopt},
      {R"({"type":"proxy","socksv5":{"proxy_url":"a","authentication":["u"]}})", std::nullopt},
      {R"({"type":"proxy","socksv5":{"proxy_url":"a","authentication":["u","p",null]}})", std::nullopt},
      {R"({"type":"proxy","socksv5":{"proxy_url":"a","authentication":"u:p"}})", std::nullopt},
      {R"({"type":"proxy","socksv5":{"proxy_url":"a","authentication":{"user":"u","password":"p","user":"v"}}})",
       std::nullopt},
      {R"({"type":"proxy","http":{"proxy_url":"a","authentication_header":5}})", std::nullopt},
      {R"({"type":"system"} x)", std::nullopt},
      {R"({"type":"system"},)", std::nullopt},
      {R"("system")", std::nullopt},
      {R"(null)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_proxy_config_json(c.text), c.expected) << c.text;
}

// Counting the outer object, 127 levels pass and 128 fail, even though the arrays sit in an
// ignored member: depth is checked on values that are otherwise skipped.
TEST(ProxyConfigReader, EveryLevelCounts) {
  auto with_ignored = [](std::size_t depth) {
    return R"({"type":"system","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(read_proxy_config_json(with_ignored(126)));
  EXPECT_FALSE(read_proxy_config_json(with_ignored(127)));
}

}  // namespace
}  // namespace zud::api
