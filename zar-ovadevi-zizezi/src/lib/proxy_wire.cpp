/*
 * Builds the bytes of the SOCKS4a, SOCKS5 and HTTP CONNECT handshakes and judges the proxy's
 * replies, with no I/O of its own. Each builder returns the whole request, or a Refused when a
 * field cannot fit its length byte. Each parser is called again on all bytes received so far and
 * answers with the reply's known total size, a granted value, or Refused. SOCKS5 calls follow the
 * protocol's order: greeting, method choice, the password exchange only when 0x02 is chosen, then
 * the connect request and its reply.
 */
#include "proxy_wire.hpp"

#include "zud/text/ip_literal.hpp"
#include "zud/text/utf8.hpp"

#include <algorithm>

namespace zar_ovadevi_zizezi::detail {

namespace {

// Most significant byte first: port 8080 (0x1F90) goes as 0x1F, then 0x90.
void append_port(std::string& out, std::uint16_t port) {
  out.push_back(static_cast<char>(port >> 8));
  out.push_back(static_cast<char>(port & 0xFF));
}

std::uint8_t byte_at(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// At most `limit` bytes of `text`, cut where a character (or an ill-formed
// byte) ends, never inside a UTF-8 sequence.
std::string_view cut_at_character(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = 0;
  for (;;) {
    // Each step advances by one decoded character, and since the text is longer than limit, some
    // step passes it. With limit 3 and "aé€" (1, 2 and 3 bytes), end goes 0, 1, 3, then next is 6,
    // which exceeds 3, so "aé" is kept.
    const std::size_t next = end + zud::text::decode_utf8(text, end).length;
    if (next > limit) return text.substr(0, end);
    end = next;
  }
}

}  // namespace

bool is_ipv4_literal(std::string_view host) { return zud::text::parse_ipv4(host).has_value(); }

// ------------------------------------------------------------------ SOCKS4a

std::string socks4a_request(std::string_view host, std::uint16_t port) {
  std::string req;
  req.push_back(4);  // VN
  req.push_back(1);  // CD: CONNECT
  append_port(req, port);
  if (auto addr = zud::text::parse_ipv4(host)) {
    req.append(reinterpret_cast<const char*>(addr->data()), 4);
    req.push_back('\0');  // empty user id
  } else {
    req.append("\0\0\0\x01", 4);  // 0.0.0.x: the name follows
    req.push_back('\0');          // empty user id
    req.append(host);
    req.push_back('\0');
  }
  return req;
}

Reply<Granted> parse_socks4_reply(std::string_view received) {
  if (received.size() < kSocks4ReplySize) return Incomplete{kSocks4ReplySize};
  if (byte_at(received, 0) != 0) return Refused{"SOCKS4 reply has an invalid version"};
  if (byte_at(received, 1) != 0x5A)
    return Refused{"SOCKS4 proxy refused the connection (code " + std::to_string(byte_at(received, 1)) + ")"};
  return Granted{};
}

// ------------------------------------------------------------------- SOCKS5

std::string socks5_greeting(bool offer_password) {
  return offer_password ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
}

Reply<Socks5Method> parse_socks5_choice(std::string_view received, bool offered_password) {
  if (received.size() < kSocks5ChoiceSize) return Incomplete{kSocks5ChoiceSize};
  if (byte_at(received, 0) != 5) return Refused{"SOCKS5 reply has an invalid version"};
  const std::uint8_t method = byte_at(received, 1);
  // 0x02 counts only when a password was offered; otherwise it falls through to the refusal, as
  // 0xFF does.
  if (method == 0x02 && offered_password) return Socks5Method::UserPassword;
  if (method == 0x00) return Socks5Method::NoAuthentication;
  return Refused{"SOCKS5 proxy accepts none of the offered authentication methods"};
}

Request socks5_password_request(const Auth& auth) {
  // Checked first because each length must fit one byte; a 256-byte user would otherwise go out
  // with length 0.
  if (auth.user.size() > 255 || auth.password.size() > 255)
    return Refused{"SOCKS5 user or password longer than 255 bytes"};
  std::string req;
  req.push_back(1);  // VER of the exchange
  req.push_back(static_cast<char>(auth.user.size()));
  req.append(auth.user);
  req.push_back(static_cast<char>(auth.password.size()));
  req.append(auth.password);
  return req;
}

Reply<Granted> parse_socks5_password_reply(std::string_view received) {
  if (received.size() < kSocks5PasswordReplySize) return Incomplete{kSocks5PasswordReplySize};
  if (byte_at(received, 0) != 1) return Refused{"SOCKS5 authentication reply has an invalid version"};
  if (byte_at(received, 1) != 0) return Refused{"SOCKS5 proxy rejected the user name or password"};
  return Granted{};
}

Request socks5_connect_request(std::string_view host, std::uint16_t port) {
  std::string req("\x05\x01\x00", 3);  // VER, CMD: CONNECT, RSV
  if (auto addr = zud::text::parse_ipv4(host)) {
    req.push_back(1);
    req.append(reinterpret_cast<const char*>(addr->data()), 4);
  } else {
    if (host.size() > 255) return Refused{"host name too long for SOCKS5"};
    req.push_back(3);
    req.push_back(static_cast<char>(host.size()));
    req.append(host);
  }
  append_port(req, port);
  return req;
}

Reply<Granted> parse_socks5_reply(std::string_view received) {
  constexpr std::size_t kHead = 4;  // VER REP RSV ATYP
  if (received.size() < kHead) return Incomplete{kHead};
  if (byte_at(received, 0) != 5) return Refused{"SOCKS5 reply has an invalid version"};
  if (byte_at(received, 1) != 0)
    return Refused{"SOCKS5 proxy refused the connection (code " + std::to_string(byte_at(received, 1)) + ")"};
  std::size_t total = 0;
  // The total is known only once ATYP has arrived, and for a name once its length byte has too:
  // ATYP 1 gives 4+4+2 = 10 bytes, ATYP 4 gives 22, and ATYP 3 with n = 11 gives 4+1+11+2 = 18.
  switch (byte_at(received, 3)) {
    case 1: total = kHead + 4 + 2; break;
    case 4: total = kHead + 16 + 2; break;
    case 3:
      if (received.size() < kHead + 1) return Incomplete{kHead + 1};
      total = kHead + 1 + byte_at(received, kHead) + 2;
      break;
    default: return Refused{"SOCKS5 reply has an invalid address type"};
  }
  if (received.size() < total) return Incomplete{total};
  return Granted{};
}

// ------------------------------------------------------------- HTTP CONNECT

std::string connect_request_text(std::string_view host, std::uint16_t port, const std::optional<std::string>& auth) {
  std::string target = std::string(host) + ":" + std::to_string(port);
  std::string req = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (auth) req += "Proxy-Authorization: " + *auth + "\r\n";
  req += "\r\n";
  return req;
}

ConnectReply parse_connect_reply(std::string_view received, std::size_t first_read_size) {
  if (received.empty()) return NeedMore{kTunnelReplyLimit};
  // Judged on every call, so a non-200 status refuses as soon as its bytes are here. A first read
  // under 12 bytes cannot hold "HTTP/1.1 200" and refuses even when later reads would complete it.
  if (first_read_size < 12 || !(received.starts_with("HTTP/1.1 200") || received.starts_with("HTTP/1.0 200"))) {
    const std::size_t line_end = received.find("\r\n");
    // Without a CR LF, npos keeps the whole text; either way the line is cut to 64 bytes on a
    // character boundary.
    return Refused{"unsuccessful tunnel: " + std::string(cut_at_character(received.substr(0, line_end), 64))};
  }
  // Only the tail of all bytes so far is tested, so the empty line counts only when nothing
  // follows it yet.
  if (received.ends_with("\r\n\r\n")) return Granted{};
  if (received.size() >= kTunnelReplyLimit) return Refused{"proxy headers too long for tunnel"};
  return NeedMore{kTunnelReplyLimit};
}

}  // namespace zar_ovadevi_zizezi::detail
