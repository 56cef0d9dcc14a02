#include "channel_deps.hpp"

#include <fstream>
#include <sstream>

#include "zar_ovadevi_zizezi/proxy_resolve.hpp"

namespace zar_ovadevi_zizezi::detail {

std::optional<Proxy> choose_proxy(ProxyConfig config, std::string_view endpoint) {
  return resolve_proxy(std::move(config), endpoint);
}

std::string proxy_debug_text(const Proxy& proxy) { return format_proxy_debug(proxy); }

Outcome<std::string> read_certificate(std::string_view path) {
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return Report("Could not read certificate: " + std::string(path));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zar_ovadevi_zizezi::detail
