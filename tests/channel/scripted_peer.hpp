// Hand-made peers for the connection tests: a TLS server that selects ALPN
// "h2" and then sends scripted bytes (or nothing), and a listener that never
// accepts, so the operating system completes the TCP handshake and then the
// peer says nothing.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace channel_test {

inline int listen_on_loopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Listens and never accepts: connects succeed, nothing is ever answered.
class SilentListener {
 public:
  SilentListener() : fd_(listen_on_loopback(port_)) {}
  ~SilentListener() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_ = 0;
  int fd_;
};

// Completes TLS (certificate and key files given) selecting "h2", writes
// `script`, then reads until the client goes away.
class ScriptedH2Peer {
 public:
  ScriptedH2Peer(const std::string& cert_file, const std::string& key_file, std::string script)
      : script_(std::move(script)) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (ctx_ == nullptr || SSL_CTX_use_certificate_chain_file(ctx_, cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("scripted peer: cannot load the certificate");
    }
    SSL_CTX_set_alpn_select_cb(
        ctx_,
        [](SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char*, unsigned int, void*) {
          static const unsigned char kH2[] = {'h', '2'};
          *out = kH2;
          *outlen = 2;
          return SSL_TLSEXT_ERR_OK;
        },
        nullptr);
    fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedH2Peer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    SSL_CTX_free(ctx_);
  }
  std::uint16_t port() const { return port_; }

 private:
  void serve() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stop_) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, c);
      if (SSL_accept(ssl) == 1) {
        if (!script_.empty()) SSL_write(ssl, script_.data(), static_cast<int>(script_.size()));
        char buf[4096];
        for (;;) {
          pollfd p{c, POLLIN, 0};
          if (::poll(&p, 1, 100) < 0 || stop_) break;
          if (p.revents != 0 && SSL_read(ssl, buf, sizeof buf) <= 0) break;
        }
      }
      SSL_free(ssl);
      ::close(c);
      ERR_clear_error();
    }
  }

  std::string script_;
  SSL_CTX* ctx_ = nullptr;
  std::uint16_t port_ = 0;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// HTTP/2 frame: 24-bit length, type, flags, stream id, payload.
inline std::string h2_frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream, const std::string& payload) {
  std::string f;
  const auto n = static_cast<std::uint32_t>(payload.size());
  f += static_cast<char>(n >> 16);
  f += static_cast<char>(n >> 8);
  f += static_cast<char>(n);
  f += static_cast<char>(type);
  f += static_cast<char>(flags);
  f += static_cast<char>(stream >> 24);
  f += static_cast<char>(stream >> 16);
  f += static_cast<char>(stream >> 8);
  f += static_cast<char>(stream);
  return f + payload;
}

}  // namespace channel_test
