/*
 * Thin forwarders to proxy resolution, the masked proxy debug text and certificate loading, so the
 * channel builder reaches these through one small header.
 */
#include "channel_deps.hpp"

#include "zar_ovadevi_zizezi/certificate.hpp"
#include "zar_ovadevi_zizezi/proxy_resolve.hpp"

namespace zar_ovadevi_zizezi::detail {

std::optional<Proxy> choose_proxy(ProxyConfig config, std::string_view endpoint) {
  return resolve_proxy(std::move(config), endpoint);
}

std::string proxy_debug_text(const Proxy& proxy) { return format_proxy_debug(proxy); }

Outcome<std::string> read_certificate(std::string_view path) { return load_certificate(path); }

}  // namespace zar_ovadevi_zizezi::detail
