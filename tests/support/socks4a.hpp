// A small SOCKS4/SOCKS4a proxy of our own: Debian packages none that resolves
// host names for SOCKS4 clients (dante speaks SOCKS4 with addresses only).
// Runs in-process on 127.0.0.1 and records every request it gets.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zud::testing {

struct Socks4Request {
  std::uint8_t version = 0;
  std::uint8_t command = 0;
  std::uint16_t port = 0;
  std::string address;  // dotted IPv4 address as sent
  std::string user;
  std::string host;     // the SOCKS4a host name; empty for plain SOCKS4
};

class Socks4aProxy {
 public:
  Socks4aProxy();
  ~Socks4aProxy();
  Socks4aProxy(const Socks4aProxy&) = delete;
  Socks4aProxy& operator=(const Socks4aProxy&) = delete;

  std::uint16_t port() const { return port_; }
  std::vector<Socks4Request> requests() const;

 private:
  struct Connection;
  void accept_loop();
  void serve(Connection& c);

  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<Socks4Request> requests_;
  std::list<std::unique_ptr<Connection>> connections_;
  std::thread acceptor_;
};

}  // namespace zud::testing
