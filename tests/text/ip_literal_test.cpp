#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/hex.hpp"
#include "zud/text/ip_literal.hpp"

namespace zud::text {
namespace {

template <std::size_t N>
std::string hex(const std::optional<std::array<std::uint8_t, N>>& bytes) {
  if (!bytes) return "none";
  return zud::testing::hex(std::string_view(reinterpret_cast<const char*>(bytes->data()), N));
}

// A text and the bytes it stands for in hex, or "none".
struct Case {
  std::string text;
  const char* bytes;
};

TEST(IpLiteral, DottedQuads) {
  const Case cases[] = {
      {"127.0.0.1", "7f000001"},
      {"0.0.0.0", "00000000"},
      {"255.255.255.255", "ffffffff"},
      {"10.1.2.3", "0a010203"},
      {"256.0.0.1", "none"},
      {"1234.1.1.1", "none"},
      {"01.2.3.4", "none"},  // leading zero
      {"1.2.3.00", "none"},
      {"1.2.3", "none"},
      {"1.2.3.4.5", "none"},
      {"1.2.3.4.", "none"},
      {".1.2.3.4", "none"},
      {"1..3.4", "none"},
      {" 1.2.3.4", "none"},
      {"1.2.3.4 ", "none"},
      {"+1.2.3.4", "none"},
      {"0x7f.0.0.1", "none"},
      {"2130706433", "none"},
      {std::string("10.1.2.3\0", 9), "none"},
      {"", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(parse_ipv4(c.text)), c.bytes) << c.text;
}

TEST(IpLiteral, Ipv6Texts) {
  const Case cases[] = {
      {"::", "00000000000000000000000000000000"},
      {"::1", "00000000000000000000000000000001"},
      {"1::", "00010000000000000000000000000000"},
      {"2001:DB8::ff00:42:8329", "20010db8000000000000ff0000428329"},
      {"1:2:3:4:5:6:7:8", "00010002000300040005000600070008"},
      {"1::3:4:5:6:7:8", "00010000000300040005000600070008"},  // "::" for one group
      {"1:2:3:4:5:6:7::", "00010002000300040005000600070000"},
      {"0000:0:00:000:0:0:0:0", "00000000000000000000000000000000"},
      {"::ffff:192.0.2.1", "00000000000000000000ffffc0000201"},
      {"1:2:3:4:5:6:1.2.3.4", "00010002000300040005000601020304"},
      {"1:2:3:4:5:6:7:8::", "none"},  // no group left for "::"
      {"1:2:3:4:5:6:7:8:9", "none"},
      {"1:2:3:4:5:6:7", "none"},
      {"1::2::3", "none"},
      {":::", "none"},
      {"1:::2", "none"},
      {":1", "none"},
      {"1:", "none"},
      {"::1:", "none"},
      {"12345::", "none"},
      {"::g", "none"},
      {"fe80::1%eth0", "none"},  // zone
      {"[::1]", "none"},
      {"::01.2.3.4", "none"},
      {"::1.2.3", "none"},
      {"::a.2.3.4", "none"},
      {"1:2:3:4:5:6:7:1.2.3.4", "none"},
      {"::1.2.3.4:5", "none"},
      {"1.2.3.4", "none"},
      {std::string("::1\0", 4), "none"},
      {"", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(parse_ipv6(c.text)), c.bytes) << c.text;
}

}  // namespace
}  // namespace zud::text
