// System proxy lookup: the proxy variables of the environment and the
// current user's Internet Settings (ProxyEnable, ProxyServer, ProxyOverride),
// both read through small sources so tests can supply their own.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zar_ovadevi_zizezi/proxy.hpp"

namespace zar_ovadevi_zizezi {

class Uri;

// Environment variables; `get` yields a variable's raw bytes when it is set.
class EnvironmentSource {
 public:
  virtual ~EnvironmentSource() = default;
  virtual std::optional<std::string> get(const std::string& name) const = 0;
};

// The process environment.
class ProcessEnvironment final : public EnvironmentSource {
 public:
  std::optional<std::string> get(const std::string& name) const override;
};

// A fixed set of variables (tests, tools).
class MapEnvironment final : public EnvironmentSource {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
  std::optional<std::string> get(const std::string& name) const override;
  std::map<std::string, std::string> vars_;
};

// Typed registry values. Texts are UTF-8 as stored, trailing NULs included.
struct RegDword {
  std::uint32_t value;
};
struct RegQword {
  std::uint64_t value;
};
struct RegSz {
  std::string text;
};
struct RegExpandSz {
  std::string text;
};
struct RegOther {
  std::uint32_t type;
};
using RegistryValue = std::variant<RegDword, RegQword, RegSz, RegExpandSz, RegOther>;

// The opened Internet Settings key.
class InternetSettingsKey {
 public:
  virtual ~InternetSettingsKey() = default;
  // None when the value is missing or cannot be read.
  virtual std::optional<RegistryValue> value(std::string_view name) const = 0;
};

// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings.
class InternetSettingsSource {
 public:
  virtual ~InternetSettingsSource() = default;
  // None when the key cannot be opened.
  virtual std::unique_ptr<InternetSettingsKey> open() const = 0;
};

// The platform's Internet Settings; there is no such key on this platform.
const InternetSettingsSource& system_internet_settings();

// What the lookup answers for a URI.
struct ProxyAnswer {
  std::string scheme;  // http, https, socks4, socks4a, socks5 or socks5h
  std::string uri;     // scheme "://" host[:port] "/", never with user information
  std::optional<std::string> authorization;  // HTTP proxies: "Basic ..." (a secret)
  std::optional<Auth> credentials;           // SOCKS proxies: user and password (may be empty)
  bool operator==(const ProxyAnswer&) const = default;
};

// Reads one proxy text: an absolute URI or bare host and port, with optional
// user information. None when it does not parse or names another scheme.
std::optional<ProxyAnswer> parse_proxy_text(std::string_view text);

// Hosts reached directly: addresses and networks, and name patterns.
class NoProxyList {
 public:
  static NoProxyList parse(std::string_view text);
  // `host` as in a URI: a bracketed IPv6 literal is compared without brackets.
  // Addresses are matched against addresses and networks only, names against
  // name patterns only; the pattern "*" matches every host.
  bool excludes(std::string_view host) const;

 private:
  struct Network {
    bool v6;
    std::array<std::uint8_t, 16> bytes;
    unsigned prefix;
  };
  std::vector<Network> networks_;
  std::vector<std::string> names_;
  bool everything_ = false;  // "*": every host, addresses included
};

// The inputs of the lookup, as the sources gave them.
struct SystemProxyTexts {
  bool cgi = false;
  std::string all;
  std::string http;
  std::string https;
  std::string no_proxy;
};

SystemProxyTexts read_system_proxy_texts(const EnvironmentSource& env, const InternetSettingsSource& settings);

class SystemProxyLookup {
 public:
  explicit SystemProxyLookup(const SystemProxyTexts& texts);
  SystemProxyLookup(const EnvironmentSource& env, const InternetSettingsSource& settings)
      : SystemProxyLookup(read_system_proxy_texts(env, settings)) {}

  std::optional<ProxyAnswer> lookup(const Uri& uri) const;

 private:
  std::optional<ProxyAnswer> http_;
  std::optional<ProxyAnswer> https_;
  NoProxyList no_proxy_;
};

}  // namespace zar_ovadevi_zizezi
