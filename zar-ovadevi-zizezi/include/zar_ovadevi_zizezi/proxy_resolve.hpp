// Which proxy a channel connects through, and the debug texts of the proxy
// records (secrets masked).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zar_ovadevi_zizezi/proxy.hpp"
#include "zar_ovadevi_zizezi/system_proxy.hpp"

namespace zar_ovadevi_zizezi {

// NoProxy gives none, an explicit Proxy is returned as it is, FromSystem asks
// the system proxy lookup (built afresh from the process environment and the
// Internet Settings) for `endpoint`. Never fails: anything unusable ends in none.
std::optional<Proxy> resolve_proxy(ProxyConfig config, std::string_view endpoint);
// The same with the system read from the given sources.
std::optional<Proxy> resolve_proxy(ProxyConfig config, std::string_view endpoint, const EnvironmentSource& env,
                                   const InternetSettingsSource& settings);

// "SocksV5 { dst: \"socks5://h:1/\", auth: Some(Auth { user: \"u\", password: *** }) }".
// Passwords, a tunnel's authorization value and a password inside `dst` are
// written as ***. `alternate` lays the text out over several lines.
std::string format_proxy_debug(const Proxy& proxy, bool alternate = false);
std::string format_auth_debug(const Auth& auth, bool alternate = false);

}  // namespace zar_ovadevi_zizezi
