// The proxy handshakes' bytes as pure functions: the requests built and the
// verdicts on replies, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "proxy_wire.hpp"

namespace net = zar_ovadevi_zizezi;

namespace {

// The CONNECT reply parser's verdict as one comparable text.
std::string connect_verdict(std::string_view received, std::size_t first_read) {
  // first_read is how many of the received bytes came in the first read; the status line is judged
  // on those alone, and the end of the headers on all of them.
  const auto reply = net::detail::parse_connect_reply(received, first_read);
  // NeedMore carries a ceiling (up_to) rather than an exact count, unlike the SOCKS parsers'
  // Incomplete.
  if (auto* more = std::get_if<net::detail::NeedMore>(&reply)) return "need up to " + std::to_string(more->up_to);
  if (auto* r = std::get_if<net::detail::Refused>(&reply)) return "refused: " + r->reason;
  return "granted";
}

// A tunnel is granted only when the first read holds at least the 12 bytes "HTTP/1.1 200"
// (HTTP/1.0 also works), and all received bytes end with the empty line. A refusal quotes the
// status line cut to 64 bytes: 13 prefix bytes plus 51 'e' in the 117-byte case. A valid character
// that crosses byte 64 is dropped whole; invalid bytes are cut right at 64.
TEST(TunnelReplyTest, Rules) {
  using std::string;
  // Every unfinished reply asks for the same limit, however many bytes have come so far.
  const string need = "need up to " + std::to_string(net::detail::kTunnelReplyLimit);
  // A reply that has not ended when kTunnelReplyLimit bytes are there.
  const string long_head = "HTTP/1.1 200 OK\r\nX: " + string(net::detail::kTunnelReplyLimit - 20, 'x');
  struct Case {
    string received;
    std::size_t first;
    string expected;
  };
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
      // The cut does not split a character: a euro sign across byte 64 goes whole.
      {"HTTP/1.1 500 " + string(50, 'e') + "\xe2\x82\xac\r\n\r\n", 68,
       "refused: unsuccessful tunnel: HTTP/1.1 500 " + string(50, 'e')},
      {"HTTP/1.1 500 " + string(48, 'e') + "\xe2\x82\xac\r\n\r\n", 66,
       "refused: unsuccessful tunnel: HTTP/1.1 500 " + string(48, 'e') + "\xe2\x82\xac"},
      {"HTTP/1.1 500 " + string(50, 'e') + "\xff\xfe\r\n\r\n", 67,
       "refused: unsuccessful tunnel: HTTP/1.1 500 " + string(50, 'e') + "\xff"},
      {long_head, 100, "refused: proxy headers too long for tunnel"},
      {long_head.substr(0, long_head.size() - 1), 100, need},
  };
  // The received text is streamed on failure, since the cases have no names.
  for (const auto& c : cases) EXPECT_EQ(connect_verdict(c.received, c.first), c.expected) << c.received;
  // The target appears as host:port in both the CONNECT line and the Host header; the auth text is
  // copied byte for byte, tab and non-ASCII included, into Proxy-Authorization.
  EXPECT_EQ(net::detail::connect_request_text("svc.example", 8443, std::nullopt),
            "CONNECT svc.example:8443 HTTP/1.1\r\nHost: svc.example:8443\r\n\r\n");
  EXPECT_EQ(net::detail::connect_request_text("10.1.2.3", 1, std::string("Basic \tx\xc3\xa9")),
            "CONNECT 10.1.2.3:1 HTTP/1.1\r\nHost: 10.1.2.3:1\r\nProxy-Authorization: Basic \tx\xc3\xa9\r\n\r\n");
}

// A reply parser's verdict as one comparable text.
template <class T>
std::string verdict(const net::detail::Reply<T>& reply) {
  using namespace net::detail;
  // total is the whole length the reply needs, not what is missing: a SOCKS4 reply asks for 8
  // whether 0 or 3 bytes have come.
  if (auto* i = std::get_if<Incomplete>(&reply)) return "need " + std::to_string(i->total);
  if (auto* r = std::get_if<Refused>(&reply)) return "refused: " + r->reason;
  // Only the SOCKS5 method choice carries a value on success; for the other reply types, success
  // reads as granted.
  if constexpr (std::is_same_v<T, Socks5Method>) {
    return std::get<Socks5Method>(reply) == Socks5Method::UserPassword ? "password" : "no authentication";
  } else {
    return "granted";
  }
}

// Requests that can fail are a variant of Refused or the bytes; either one becomes plain text so
// the table can compare them alike.
std::string request_text(const net::detail::Request& request) {
  if (auto* r = std::get_if<net::detail::Refused>(&request)) return "refused: " + r->reason;
  return std::get<std::string>(request);
}

// Lengths passed to std::string keep embedded NUL bytes in the expected values. A text that parses
// as IPv4 travels as an address and anything else, even "1.2.3.4.5", as a name. The greeting
// offers password authentication only when asked to.
TEST(ProxyWireTest, RequestsByteForByte) {
  using namespace net::detail;
  using std::string;
  // 255 is the most one length byte can hold: a 255-byte user or host is sent (only its head is
  // compared), while 256 bytes in a user, password or host are refused, not cut.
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
      {"SOCKS5 password", request_text(socks5_password_request({.user = "user", .password = "p\xc3\xa9"})),
       string("\x01\x04user\x03p\xc3\xa9", 10)},
      {"SOCKS5 empty password", request_text(socks5_password_request({.user = "u", .password = ""})), string("\x01\x01u\x00", 4)},
      {"SOCKS5 255-byte user", request_text(socks5_password_request({.user = name255, .password = "p"})).substr(0, 3),
       string("\x01\xff", 2) + "n"},
      {"SOCKS5 256-byte user", request_text(socks5_password_request({.user = name256, .password = "p"})),
       "refused: SOCKS5 user or password longer than 255 bytes"},
      {"SOCKS5 256-byte password", request_text(socks5_password_request({.user = "u", .password = name256})),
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

// Once the bytes so far allow it, each parser asks for the exact full length of its reply. A
// SOCKS5 connect reply first needs its 4-byte head; then, by address type, 10 for IPv4, 22 for
// IPv6, or 5 to read a name length and 7 plus that length after it (10 for "abc", 262 for 255).
TEST(ProxyWireTest, RepliesAskForExactlyTheirLengthThenDecide) {
  using namespace net::detail;
  using std::string;
  auto socks4 = [](std::string_view r) { return verdict(parse_socks4_reply(r)); };
  // The bool says whether the greeting offered a password: choosing the password method is refused
  // unless it was offered, while no authentication is accepted either way.
  auto choice = [](std::string_view r) { return verdict(parse_socks5_choice(r, false)); };
  auto choice_offered = [](std::string_view r) { return verdict(parse_socks5_choice(r, true)); };
  // A reply naming version 9 or 5 is refused, so the SOCKS5 version itself is not accepted here.
  auto password = [](std::string_view r) { return verdict(parse_socks5_password_reply(r)); };
  // A bad version, a refusal code or an unknown address type is reported from the 4-byte head at
  // once, without waiting for the address bytes.
  auto socks5 = [](std::string_view r) { return verdict(parse_socks5_reply(r)); };
  struct Case {
    const char* name;
    // std::function gives every parser lambda one type, so a single table can mix all five.
    std::function<string(std::string_view)> parse;
    string received;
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

}  // namespace
