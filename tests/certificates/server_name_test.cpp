// Which hosts a TLS client can check a certificate against.
#include <gtest/gtest.h>

#include <string_view>

#include "proxy_wire.hpp"
#include "server_name.hpp"

namespace net = zar_ovadevi_zizezi;

namespace {

TEST(ServerNameTest, DnsNamesAndAddresses) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view host;
    bool valid;
  } cases[] = {
      {"localhost", true},
      {"svc.example.org", true},
      {"a-b.c_d.example", true},
      {"127.0.0.1", true},
      {"::1", true},
      {"svc.example.", true},
      {"", false},
      {"[::1]", false},
      {"a/b", false},
      {"user@host", false},
      {"-a.example", false},
      {"a..b", false},
      {"1.2.3.4.5", false},
      {"a b", false},
      // An address literal followed by a NUL byte and more is no literal.
      {"127.0.0.1\0\r\nX"sv, false},
      {"::1\0x"sv, false},
  };
  for (const auto& c : cases) EXPECT_EQ(net::detail::is_valid_server_name(c.host), c.valid) << c.host;
  EXPECT_FALSE(net::detail::is_ipv4_literal("10.1.2.3\0"sv));
}

}  // namespace
