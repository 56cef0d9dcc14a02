// Proxy records: what a channel connects through, read from the JSON proxy
// configuration or found in the system settings.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace zar_ovadevi_zizezi {

// Credentials of a SOCKS5 proxy.
struct Auth {
  std::string user;
  std::string password;
  bool operator==(const Auth&) const = default;
};

struct SocksV4 {
  std::string dst;
  bool operator==(const SocksV4&) const = default;
};
struct SocksV5 {
  std::string dst;
  std::optional<Auth> auth;
  bool operator==(const SocksV5&) const = default;
};
// HTTP proxy reached with CONNECT; `auth` is the complete Proxy-Authorization value.
struct Tunnel {
  std::string dst;
  std::optional<std::string> auth;
  bool operator==(const Tunnel&) const = default;
};
using Proxy = std::variant<SocksV4, SocksV5, Tunnel>;

namespace proxy_config {
struct FromSystem {
  bool operator==(const FromSystem&) const = default;
};
struct NoProxy {
  bool operator==(const NoProxy&) const = default;
};
}  // namespace proxy_config
using ProxyConfig = std::variant<proxy_config::FromSystem, proxy_config::NoProxy, Proxy>;

}  // namespace zar_ovadevi_zizezi
