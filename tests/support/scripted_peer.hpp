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

#include "support/loopback.hpp"

namespace zud::testing {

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
// `script`, then reads until the client goes away. With a `reply`, writes it
// once the client has sent its first complete request (stream 1 ended).
class ScriptedH2Peer {
 public:
  ScriptedH2Peer(const std::string& cert_file, const std::string& key_file, std::string script, std::string reply = {})
      : script_(std::move(script)), reply_(std::move(reply)) {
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
        std::string received;
        bool replied = reply_.empty();
        char buf[4096];
        for (;;) {
          pollfd p{c, POLLIN, 0};
          if (::poll(&p, 1, 100) < 0 || stop_) break;
          if (p.revents == 0) continue;
          const int n = SSL_read(ssl, buf, sizeof buf);
          if (n <= 0) break;
          if (replied) continue;
          received.append(buf, static_cast<std::size_t>(n));
          if (request_ended(received)) {
            SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size()));
            replied = true;
          }
        }
      }
      SSL_free(ssl);
      ::close(c);
      ERR_clear_error();
    }
  }

  // True once the client's bytes (preface, then frames) hold a frame of
  // stream 1 with END_STREAM.
  static bool request_ended(const std::string& bytes) {
    std::size_t at = 24;  // the client connection preface
    while (at + 9 <= bytes.size()) {
      const auto* h = reinterpret_cast<const unsigned char*>(bytes.data() + at);
      const std::size_t length = (std::size_t{h[0]} << 16) | (std::size_t{h[1]} << 8) | h[2];
      const std::uint32_t stream = ((h[5] & 0x7Fu) << 24) | (h[6] << 16) | (h[7] << 8) | h[8];
      if (stream == 1 && (h[3] == 0 || h[3] == 1) && (h[4] & 1) != 0) return true;
      at += 9 + length;
    }
    return false;
  }

  std::string script_;
  std::string reply_;
  SSL_CTX* ctx_ = nullptr;
  std::uint16_t port_ = 0;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace zud::testing
