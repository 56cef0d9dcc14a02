// The bytes of the proxy handshakes, kept apart from the I/O: every request is
// built by a function and every reply judged by one, so the connectors only
// move bytes. Layouts are drawn beside each function (sizes in bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zar_ovadevi_zizezi/proxy.hpp"

namespace zar_ovadevi_zizezi::detail {

// What a reply parser makes of the bytes received so far.
//  - Incomplete: the reply is `total` bytes long as far as known; read until
//    that many are there and ask again. Never read beyond: what follows the
//    reply belongs to the tunnelled connection.
//  - the parser's value: the reply is complete and grants the request.
//  - Refused: the proxy refused, or its reply breaks the protocol.
struct Incomplete {
  std::size_t total = 0;
  bool operator==(const Incomplete&) const = default;
};
struct Refused {
  std::string reason;
  bool operator==(const Refused&) const = default;
};
struct Granted {
  bool operator==(const Granted&) const = default;
};
template <class T>
using Reply = std::variant<Incomplete, T, Refused>;

// A request, or why it cannot be sent.
using Request = std::variant<std::string, Refused>;

// True when `host` is a dotted IPv4 address, which the SOCKS requests carry
// as 4 bytes instead of a name.
bool is_ipv4_literal(std::string_view host);

// ------------------------------------------------------------------ SOCKS4a
//
// Request (CONNECT). A host that is an IPv4 literal goes as DSTIP with no
// HOST part; any other host goes as a name after DSTIP 0.0.0.1, and the proxy
// resolves it (the 4a extension). The user id is always empty.
//
//   +----+----+---------+-------------------+--------+----+----------+----+
//   | VN | CD | DSTPORT |       DSTIP       | USERID |NUL |   HOST   |NUL |
//   +----+----+---------+-------------------+--------+----+----------+----+
//   |  4 |  1 | 2, big  | 4                 | (none) | 0  | variable | 0  |
//   |    |    | endian  |                   |        |    | (4a only)|    |
//   +----+----+---------+-------------------+--------+----+----------+----+
std::string socks4a_request(std::string_view host, std::uint16_t port);

// Reply: 8 bytes.
//
//   +----+----+---------+-------------------+
//   | VN | CD | DSTPORT |       DSTIP       |
//   +----+----+---------+-------------------+
//   |  0 | 90 | ignored | ignored           |
//   +----+----+---------+-------------------+
//
// VN must be 0; CD 90 (0x5A) grants, 91 to 93 and anything else refuse.
inline constexpr std::size_t kSocks4ReplySize = 8;
Reply<Granted> parse_socks4_reply(std::string_view received);

// ------------------------------------------------------------------- SOCKS5
//
// Greeting: the methods we offer. "No authentication" (0x00) always, and
// "user name and password" (0x02) when we have credentials.
//
//   +-----+----------+---------------+
//   | VER | NMETHODS | METHODS       |
//   +-----+----------+---------------+
//   |  5  | 1 or 2   | 00 [02]       |
//   +-----+----------+---------------+
std::string socks5_greeting(bool offer_password);

// Method choice: 2 bytes.
//
//   +-----+--------+
//   | VER | METHOD |
//   +-----+--------+
//   |  5  | chosen |
//   +-----+--------+
//
// 0x00 needs nothing more; 0x02 (only when offered) asks for the password
// exchange; anything else (0xFF: none acceptable) refuses.
enum class Socks5Method : std::uint8_t { NoAuthentication = 0x00, UserPassword = 0x02 };
inline constexpr std::size_t kSocks5ChoiceSize = 2;
Reply<Socks5Method> parse_socks5_choice(std::string_view received, bool offered_password);

// User name and password exchange (RFC 1929), only after method 0x02.
//
//   +-----+------+----------+------+----------+
//   | VER | ULEN | UNAME    | PLEN | PASSWD   |
//   +-----+------+----------+------+----------+
//   |  1  |  1   | 0 to 255 |  1   | 0 to 255 |
//   +-----+------+----------+------+----------+
//
// Refused when either text is longer than 255 bytes.
Request socks5_password_request(const Auth& auth);

// Its answer: 2 bytes. VER must be 1 (the version of the exchange, not of
// SOCKS); STATUS 0 accepts, anything else rejects.
//
//   +-----+--------+
//   | VER | STATUS |
//   +-----+--------+
//   |  1  |   0    |
//   +-----+--------+
inline constexpr std::size_t kSocks5PasswordReplySize = 2;
Reply<Granted> parse_socks5_password_reply(std::string_view received);

// Request (CONNECT). A host that is an IPv4 literal goes as ATYP 1 with its
// 4 bytes; any other host as ATYP 3, a length byte and the name, which the
// proxy resolves. Refused when the name is longer than 255 bytes.
//
//   +-----+-----+-----+------+--------------------+----------+
//   | VER | CMD | RSV | ATYP | DST.ADDR           | DST.PORT |
//   +-----+-----+-----+------+--------------------+----------+
//   |  5  |  1  |  0  | 1: 4 bytes                | 2, big   |
//   |     |     |     | 3: 1 length byte + name   | endian   |
//   +-----+-----+-----+------+--------------------+----------+
Request socks5_connect_request(std::string_view host, std::uint16_t port);

// Reply: 10, 22 or 7 + n bytes, depending on ATYP.
//
//   +-----+-----+-----+------+--------------------+----------+
//   | VER | REP | RSV | ATYP | BND.ADDR           | BND.PORT |
//   +-----+-----+-----+------+--------------------+----------+
//   |  5  |  0  | any | 1: 4 bytes (IPv4)         |    2     |
//   |     |     |     | 4: 16 bytes (IPv6)        |          |
//   |     |     |     | 3: 1 length byte n + n    |          |
//   +-----+-----+-----+------+--------------------+----------+
//
// VER must be 5, REP 0 grants (any other value is the proxy's refusal), and
// ATYP must be 1, 3 or 4. The bound address is read and ignored.
Reply<Granted> parse_socks5_reply(std::string_view received);

// ------------------------------------------------------------- HTTP CONNECT
//
// Request: lines ending in CR LF, then an empty line.
//
//   CONNECT {host}:{port} HTTP/1.1
//   Host: {host}:{port}
//   Proxy-Authorization: {auth}        (only with `auth`, sent as given)
//   (empty line)
std::string connect_request_text(std::string_view host, std::uint16_t port, const std::optional<std::string>& auth);

// Reply: a status line, header lines and an empty line, each ending in CR LF.
// Its length shows only at its end, so the parser asks for more with NeedMore
// and the reader takes in whatever comes next, up to kTunnelReplyLimit bytes
// in all; the reply is judged again after every read, on all bytes so far.
//
//   HTTP/1.1 200 {reason}       status line: "HTTP/1.1 200" or "HTTP/1.0 200"
//   {name}: {value}             any number of header lines, ignored
//   (empty line)
//
//  - granted: the status line starts "HTTP/1.1 200" or "HTTP/1.0 200", and
//    the bytes received so far end with CR LF CR LF;
//  - refused, "unsuccessful tunnel: {status line}" (at most 64 bytes of it):
//    any other status, or a first read (`first_read_size`) of fewer than 12
//    bytes, too short for a status;
//  - refused, "proxy headers too long for tunnel": kTunnelReplyLimit bytes
//    and no end.
inline constexpr std::size_t kTunnelReplyLimit = 8192;
struct NeedMore {
  std::size_t up_to = 0;  // read what comes next, so that no more than this is received in all
  bool operator==(const NeedMore&) const = default;
};
using ConnectReply = std::variant<NeedMore, Granted, Refused>;
ConnectReply parse_connect_reply(std::string_view received, std::size_t first_read_size);

}  // namespace zar_ovadevi_zizezi::detail
