// The TCP front of the test service: accepts clients on 127.0.0.1 and relays
// each connection to the gRPC server behind it, or (tls_without_h2) answers
// TLS handshakes itself without selecting HTTP/2.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "zud_test_service/test_service.hpp"

namespace zud::test::detail {

class Front {
 public:
  // backend_port: the gRPC server on 127.0.0.1 (unused for tls_without_h2).
  Front(FrontMode mode, const std::optional<TlsIdentity>& tls, std::uint16_t port, std::uint16_t backend_port);
  ~Front();

  std::uint16_t port() const { return port_; }
  std::size_t open_connections() const;
  std::size_t accepted_connections() const { return accepted_.load(); }

  // Resets the client connection whose relay reaches the backend from this local port.
  bool close_by_backend_port(std::uint16_t backend_local_port);
  void stop();

 private:
  struct Connection;
  void accept_loop();
  void relay(const std::shared_ptr<Connection>& c);
  void tls_without_h2(const std::shared_ptr<Connection>& c);
  void reap_locked();

  FrontMode mode_;
  std::uint16_t backend_port_;
  std::uint16_t port_ = 0;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  void* ssl_ctx_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> accepted_{0};
  mutable std::mutex mutex_;
  std::list<std::shared_ptr<Connection>> connections_;
  std::thread acceptor_;
};

}  // namespace zud::test::detail
