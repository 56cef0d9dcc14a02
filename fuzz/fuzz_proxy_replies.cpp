// A proxy's reply bytes into the SOCKS4, SOCKS5 and CONNECT reply parsers,
// read the way the connectors read them: never more than a parser asks for.
// The first byte picks the parser, the rest is what the proxy sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "proxy_wire.hpp"

using namespace zar_ovadevi_zizezi::detail;

namespace {

// The largest reply any SOCKS parser may ask for: a SOCKS5 reply with a
// 255-byte name.
constexpr std::size_t kLongestSocksReply = 4 + 1 + 255 + 2;

template <class Parse>
void drive(Parse parse, std::string_view input) {
  std::string received;
  for (;;) {
    auto reply = parse(std::string_view(received));
    // Deciding twice on the same bytes gives the same answer.
    if (parse(std::string_view(received)).index() != reply.index()) std::abort();
    if (auto* incomplete = std::get_if<Incomplete>(&reply)) {
      if (incomplete->total <= received.size() || incomplete->total > kLongestSocksReply) std::abort();
      const std::size_t take = std::min(incomplete->total - received.size(), input.size());
      if (take == 0) return;  // the proxy closed before the end
      received.append(input.substr(0, take));
      input.remove_prefix(take);
      continue;
    }
    // A complete verdict never depends on bytes after the reply.
    if (parse(std::string_view(received + std::string(input))).index() != reply.index()) std::abort();
    return;
  }
}

void drive_tunnel(std::string_view input) {
  // Reads of up to 255 bytes, each sized by the next input byte and never
  // beyond what the parser allows.
  std::string received;
  std::size_t first = 0;
  for (;;) {
    const ConnectReply reply = parse_connect_reply(received, first);
    if (parse_connect_reply(received, first) != reply) std::abort();
    if (auto* refused = std::get_if<Refused>(&reply)) {
      // The refusal quotes at most 64 bytes of the first line, or names the limit.
      constexpr std::string_view kUnsuccessful = "unsuccessful tunnel: ";
      const std::string_view reason = refused->reason;
      if (reason == "proxy headers too long for tunnel") {
        if (received.size() < kTunnelReplyLimit) std::abort();
      } else {
        if (!reason.starts_with(kUnsuccessful)) std::abort();
        const std::string_view line = reason.substr(kUnsuccessful.size());
        if (line.size() > 64 || !received.starts_with(line) || line.find("\r\n") != std::string_view::npos) std::abort();
      }
      return;
    }
    if (std::holds_alternative<Granted>(reply)) {
      if (!(received.starts_with("HTTP/1.") && received.ends_with("\r\n\r\n") && first >= 12)) std::abort();
      return;
    }
    const std::size_t up_to = std::get<NeedMore>(reply).up_to;
    if (up_to <= received.size() || up_to > kTunnelReplyLimit) std::abort();
    if (input.empty()) return;  // the proxy closed before the end
    std::size_t n = static_cast<std::uint8_t>(input[0]);
    input.remove_prefix(1);
    n = std::min({n == 0 ? std::size_t{1} : n, input.size(), up_to - received.size()});
    if (n == 0) return;
    if (first == 0) first = n;
    received.append(input.substr(0, n));
    input.remove_prefix(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: drive(parse_socks4_reply, input); break;
    case 1: drive([](std::string_view r) { return parse_socks5_choice(r, false); }, input); break;
    case 2: drive([](std::string_view r) { return parse_socks5_choice(r, true); }, input); break;
    case 3: drive(parse_socks5_password_reply, input); break;
    case 4: drive(parse_socks5_reply, input); break;
    case 5: drive_tunnel(input); break;
  }
  return 0;
}
