// Builds the SOCKS4a, SOCKS5 and CONNECT requests from arbitrary host names,
// ports and credentials, and reads each back field by field. The input is
// "port host\nuser\npassword\nauthorization"; missing parts are absent.
#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "proxy_wire.hpp"
#include "server_name.hpp"

using namespace zar_ovadevi_zizezi;
using namespace zar_ovadevi_zizezi::detail;

namespace {

// Builds the SOCKS4a, SOCKS5 and CONNECT requests from a port, host and credentials cut from the
// input, and reads each one back byte by byte against the layout its protocol fixes. The first two
// input bytes are a big-endian port, and the rest is split at newlines by next_line(). Each
// checker goes through check(), which aborts on a false condition so the fuzzer records the input.
void check(bool ok) {
  if (!ok) std::abort();
}

// Yields nullopt only once the text is used up; a last line without a newline takes the rest. For
// "a\n", it yields "a" and then nullopt, so a trailing newline does not create an empty line.
std::optional<std::string_view> next_line(std::string_view& text) {
  if (text.empty()) return std::nullopt;
  const std::size_t nl = text.find('\n');
  std::string_view line = text.substr(0, nl);
  text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  return line;
}

// Reads a big-endian port at i and i + 1; the caller makes sure both bytes exist. Bytes 0x1F 0x90
// give 8080, and the casts to uint8_t keep a signed char from sign-extending.
std::uint16_t port_at(std::string_view s, std::size_t i) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(s[i]) << 8) | static_cast<std::uint8_t>(s[i + 1]));
}

// Rejects control bytes except TAB, and DEL; bytes 0x80 and above pass.
bool header_value_ok(std::string_view v) {
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

void check_socks4a(std::string_view host, std::uint16_t port) {
  const std::string req = socks4a_request(host, port);
  // Version 4, command 1 (connect), then the port at byte 2.
  check(req.size() >= 9 && req[0] == 4 && req[1] == 1 && port_at(req, 2) == port);
  // An IPv4 literal goes in bytes 4 to 7, followed by the empty user id's NUL. The address is
  // compared by value through inet_ntop and inet_pton, not as text.
  if (is_ipv4_literal(host)) {
    check(req.size() == 9 && req[8] == '\0');
    char text[INET_ADDRSTRLEN];
    check(inet_ntop(AF_INET, req.data() + 4, text, sizeof text) != nullptr);
    in_addr a{}, b{};
    check(inet_pton(AF_INET, text, &a) == 1 && inet_pton(AF_INET, std::string(host).c_str(), &b) == 1 &&
          a.s_addr == b.s_addr);
  } else {
    check(req.substr(4, 5) == std::string_view("\0\0\0\x01\0", 5));
    check(req.substr(9) == std::string(host) + '\0');
  }
}

void check_socks5(std::string_view host, std::uint16_t port, std::string_view user, std::string_view password) {
  // Version 5, the method count, then method 0 (none) and, with credentials, method 2 (user and
  // password).
  check(socks5_greeting(false) == std::string_view("\x05\x01\x00", 3));
  check(socks5_greeting(true) == std::string_view("\x05\x02\x00\x02", 4));

  const auto sub = socks5_password_request(Auth{.user = std::string(user), .password = std::string(password)});
  // Each length is a single byte, so a field over 255 bytes must be refused. For user "ab" and
  // password "c", the request is 1, 2, "ab", 1, "c": 6 bytes.
  if (user.size() > 255 || password.size() > 255) {
    check(std::holds_alternative<Refused>(sub));
  } else {
    const std::string& s = std::get<std::string>(sub);
    check(s.size() == 3 + user.size() + password.size() && s[0] == 1);
    check(static_cast<std::uint8_t>(s[1]) == user.size() && s.substr(2, user.size()) == user);
    check(static_cast<std::uint8_t>(s[2 + user.size()]) == password.size() &&
          s.substr(3 + user.size()) == password);
  }

  const auto req = socks5_connect_request(host, port);
  if (is_ipv4_literal(host)) {
    const std::string& s = std::get<std::string>(req);
    // 4 header bytes ending in address type 1, 4 address bytes, then the port at byte 8.
    check(s.size() == 10 && s.substr(0, 4) == std::string_view("\x05\x01\x00\x01", 4) && port_at(s, 8) == port);
  } else if (host.size() > 255) {
    check(std::holds_alternative<Refused>(req));
  } else {
    const std::string& s = std::get<std::string>(req);
    // Address type 3, a length byte, the name, then the port. Host "h" gives 8 bytes with the port
    // at byte 6.
    check(s.size() == 7 + host.size() && s.substr(0, 4) == std::string_view("\x05\x01\x00\x03", 4));
    check(static_cast<std::uint8_t>(s[4]) == host.size() && s.substr(5, host.size()) == host);
    check(port_at(s, 5 + host.size()) == port);
  }
}

// For any input, the text must equal the assembled request; host "h" and port 80 give "CONNECT
// h:80 HTTP/1.1\r\nHost: h:80\r\n\r\n".
void check_connect(std::string_view host, std::uint16_t port, const std::optional<std::string>& auth) {
  const std::string text = connect_request_text(host, port, auth);
  const std::string target = std::string(host) + ":" + std::to_string(port);
  std::string expected = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (auth) expected += "Proxy-Authorization: " + *auth + "\r\n";
  check(text == expected + "\r\n");
  // With what the channel lets through (a server name, a header value), the
  // request holds exactly its lines and ends at its first empty line.
  if (!is_valid_server_name(host) || (auth && !header_value_ok(*auth))) return;
  check(text.find("\r\n\r\n") == text.size() - 4);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  // Without auth there are three CRLFs (request line, Host, blank line) and no stray CR or LF.
  check(lines == (auth ? 4u : 3u));
  check(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) == lines);
  check(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) == lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint16_t port = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  // A missing host, user or password becomes an empty string.
  const std::string_view host = next_line(rest).value_or("");
  const std::string_view user = next_line(rest).value_or("");
  const std::string_view password = next_line(rest).value_or("");
  std::optional<std::string> auth;
  // Auth is present only when a fourth line exists; "pw\n\n" gives an empty auth, while "pw\n"
  // gives none.
  if (auto line = next_line(rest)) auth = std::string(*line);

  // The channel sends only hosts that are server names; SOCKS4a cannot carry
  // a name with a NUL byte.
  if (is_valid_server_name(host)) check_socks4a(host, port);
  // SOCKS5 and CONNECT are checked for every host, even ones that are not server names.
  check_socks5(host, port, user, password);
  check_connect(host, port, auth);
  return 0;
}
