#include "channel_deps.hpp"

#include <fstream>
#include <sstream>

#include "zar_ovadevi_zizezi/status.hpp"

namespace zar_ovadevi_zizezi::detail {

std::optional<Proxy> choose_proxy(ProxyConfig config, std::string_view) {
  if (auto* p = std::get_if<Proxy>(&config)) return std::move(*p);
  return std::nullopt;
}

std::string proxy_debug_text(const Proxy& proxy) {
  std::string out;
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        out = std::is_same_v<T, SocksV4> ? "SocksV4 { dst: " : std::is_same_v<T, SocksV5> ? "SocksV5 { dst: " : "Tunnel { dst: ";
        append_debug_quoted(out, p.dst);
        if constexpr (!std::is_same_v<T, SocksV4>) out += p.auth ? ", auth: Some(***)" : ", auth: None";
        out += " }";
      },
      proxy);
  return out;
}

Outcome<std::string> read_certificate(std::string_view path) {
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return Report("Could not read certificate: " + std::string(path));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zar_ovadevi_zizezi::detail
