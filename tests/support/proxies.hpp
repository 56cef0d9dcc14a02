// Real proxy daemons on free loopback ports, started from generated configs and
// stopped when the object goes away.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace zud::testing {

struct UserPassword {
  std::string user;
  std::string password;
};

class ProxyServer {
 public:
  // microsocks: SOCKS5, with the user/password method when `auth` is given.
  static ProxyServer microsocks(std::optional<UserPassword> auth = std::nullopt);
  // danted: SOCKS4 (and 4a) and SOCKS5, no authentication.
  static ProxyServer dante();
  // tinyproxy: HTTP CONNECT; with `auth`, Basic authorization is required. CONNECT is
  // allowed to the given ports only, or to every port when none is given.
  static ProxyServer tinyproxy(std::optional<UserPassword> auth = std::nullopt,
                               const std::vector<std::uint16_t>& connect_ports = {});

  ProxyServer(ProxyServer&&) noexcept = default;
  ProxyServer& operator=(ProxyServer&&) noexcept = default;
  ~ProxyServer() = default;

  std::uint16_t port() const { return port_; }
  // "scheme://127.0.0.1:port"
  std::string uri(const std::string& scheme) const;
  std::string log() const { return process_.log(); }
  ChildProcess& process() { return process_; }
  void stop() { process_.stop(); }

 private:
  ProxyServer() = default;
  // Starts the daemon on a fresh port until it listens; `make_argv` writes its config for that port.
  template <typename MakeArgv>
  static ProxyServer start(const std::string& name, MakeArgv make_argv);

  std::unique_ptr<TempDir> dir_;
  ChildProcess process_;
  std::uint16_t port_ = 0;
};

// "Basic base64(user:password)"
std::string basic_authorization(const UserPassword& auth);

}  // namespace zud::testing
