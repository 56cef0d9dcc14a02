// What the channel builder uses of proxy resolution and the certificate file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zar_ovadevi_zizezi/proxy.hpp"
#include "zar_ovadevi_zizezi/report.hpp"

namespace zar_ovadevi_zizezi::detail {

std::optional<Proxy> choose_proxy(ProxyConfig config, std::string_view endpoint);
std::string proxy_debug_text(const Proxy& proxy);
Outcome<std::string> read_certificate(std::string_view path);

}  // namespace zar_ovadevi_zizezi::detail
