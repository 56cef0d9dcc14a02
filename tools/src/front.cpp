/*
 * Runs the TCP front on 127.0.0.1. An acceptor thread takes each connection and starts a thread
 * for it. That thread either relays bytes to the backend gRPC server on another loopback port, or
 * completes a TLS handshake that selects no ALPN protocol and then only reads. Connections live in
 * a list under mutex_, and finished ones are reaped at the next accept. stop() wakes the acceptor
 * through a pipe, then aborts and joins every connection thread.
 */
#include "front.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <string>

namespace zud::test::detail {
namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Binds to loopback only. Port 0 lets the kernel choose, and getsockname reports the chosen port
// in `bound`.
int listen_loopback(std::uint16_t port, std::uint16_t& bound) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ServiceError(errno_text("socket"));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 256) != 0) {
    std::string text = errno_text("bind/listen on 127.0.0.1");
    ::close(fd);
    throw ServiceError(text);
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  bound = ntohs(addr.sin_port);
  return fd;
}

// The local port is recorded so that close_by_backend_port can find the connection by it.
int connect_loopback(std::uint16_t port, std::uint16_t& local_port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  local_port = ntohs(addr.sin_port);
  return fd;
}

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; a zero or failed send
    // ends the caller's loop.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

SSL_CTX* make_ssl_ctx(const TlsIdentity& tls) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw ServiceError("SSL_CTX_new failed");
  // fail frees only the context before throwing, so each error path must first release its own BIO
  // and objects.
  auto fail = [&](const char* what) {
    SSL_CTX_free(ctx);
    throw ServiceError(what);
  };
  // The first PEM certificate is the leaf; every further one is added to the chain. The error left
  // by reading past the last one is cleared.
  BIO* bio = BIO_new_mem_buf(tls.certificate_chain_pem.data(), static_cast<int>(tls.certificate_chain_pem.size()));
  X509* leaf = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  if (!leaf || SSL_CTX_use_certificate(ctx, leaf) != 1) {
    X509_free(leaf);
    BIO_free(bio);
    fail("cannot use the certificate");
  }
  X509_free(leaf);
  while (X509* extra = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) SSL_CTX_add0_chain_cert(ctx, extra);
  ERR_clear_error();
  BIO_free(bio);
  bio = BIO_new_mem_buf(tls.private_key_pem.data(), static_cast<int>(tls.private_key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!key || SSL_CTX_use_PrivateKey(ctx, key) != 1) {
    EVP_PKEY_free(key);
    fail("cannot use the private key");
  }
  EVP_PKEY_free(key);
  // Offer no application protocol whatever the client asks for.
  SSL_CTX_set_alpn_select_cb(
      ctx, [](SSL*, const unsigned char**, unsigned char*, const unsigned char*, unsigned int, void*) {
        // NOACK lets the handshake finish with no protocol chosen, so no h2 is ever selected.
        return SSL_TLSEXT_ERR_NOACK;
      },
      nullptr);
  return ctx;
}

}  // namespace

// Shared by the acceptor, the connection's own thread and stop(). mutex guards the descriptors so
// that abort() and close_all() do not race. done marks that the thread has reached its end and can
// be joined.
struct Front::Connection {
  std::mutex mutex;
  int client_fd = -1;
  int backend_fd = -1;
  std::uint16_t backend_local_port = 0;
  std::atomic<bool> aborted{false};
  std::atomic<bool> done{false};
  std::thread thread;

  // Wakes the connection's thread and makes the client see a reset.
  void abort() {
    std::lock_guard lock(mutex);
    aborted = true;
    if (client_fd >= 0) {
      // With a zero linger, the later close in close_all resets the connection. The shutdowns wake
      // a thread blocked in poll or SSL_read.
      linger lg{1, 0};
      ::setsockopt(client_fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
      ::shutdown(client_fd, SHUT_RDWR);
    }
    if (backend_fd >= 0) ::shutdown(backend_fd, SHUT_RDWR);
  }
  void close_all() {
    std::lock_guard lock(mutex);
    if (client_fd >= 0) ::close(client_fd);
    if (backend_fd >= 0) ::close(backend_fd);
    client_fd = backend_fd = -1;
  }
};

Front::Front(FrontMode mode, const std::optional<TlsIdentity>& tls, std::uint16_t port, std::uint16_t backend_port)
    : mode_(mode), backend_port_(backend_port) {
  if (mode_ == FrontMode::tls_without_h2) {
    if (!tls) throw ServiceError("tls_without_h2 needs a TLS identity");
    ssl_ctx_ = make_ssl_ctx(*tls);
  }
  // When listening fails, the pipe and any SSL context are released here, because the destructor
  // does not run for a throwing constructor.
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw ServiceError(errno_text("pipe"));
  try {
    listen_fd_ = listen_loopback(port, port_);
  } catch (...) {
    ::close(wake_[0]);
    ::close(wake_[1]);
    SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
    throw;
  }
  acceptor_ = std::thread([this] { accept_loop(); });
}

Front::~Front() {
  stop();
  ::close(wake_[0]);
  ::close(wake_[1]);
  SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

void Front::stop() {
  // Only the first call does the work. The byte written to the pipe wakes the acceptor's poll.
  if (stopping_.exchange(true)) return;
  char b = 1;
  [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
  acceptor_.join();
  ::close(listen_fd_);
  listen_fd_ = -1;
  // Once the acceptor is joined, no connection can be added, so the whole list is taken under the
  // lock, then aborted and joined outside it.
  std::list<std::shared_ptr<Connection>> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(connections_);
  }
  for (auto& c : all) c->abort();
  for (auto& c : all) c->thread.join();
}

std::size_t Front::open_connections() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  // Finished connections can stay in the list until the next accept reaps them, so they are not
  // counted.
  for (auto& c : connections_) n += c->done ? 0 : 1;
  return n;
}

bool Front::close_by_backend_port(std::uint16_t backend_local_port) {
  std::lock_guard lock(mutex_);
  for (auto& c : connections_) {
    if (c->backend_local_port == backend_local_port && !c->done) {
      c->abort();
      return true;
    }
  }
  return false;
}

// The caller holds mutex_. done is set as the thread's last step, so the join only waits for the
// thread to return.
void Front::reap_locked() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void Front::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A wake byte or the stopping flag ends the loop without accepting.
    if (fds[1].revents || stopping_) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ++accepted_;
    auto c = std::make_shared<Connection>();
    c->client_fd = fd;
    if (mode_ == FrontMode::grpc) {
      c->backend_fd = connect_loopback(backend_port_, c->backend_local_port);
      // If the backend cannot be reached, the client connection is just closed.
      if (c->backend_fd < 0) {
        c->close_all();
        continue;
      }
    }
    std::lock_guard lock(mutex_);
    reap_locked();
    connections_.push_back(c);
    c->thread = std::thread([this, c] {
      if (mode_ == FrontMode::grpc)
        relay(c);
      else
        tls_without_h2(c);
      // Both descriptors are closed before done is set, so a reaped connection has none left open.
      c->close_all();
      c->done = true;
    });
  }
}

void Front::relay(const std::shared_ptr<Connection>& c) {
  // Each readable side is read into one 64 KiB buffer and sent in full to the other side before
  // the next poll. End of file, an error or an abort ends both directions at once.
  std::string buffer(64 * 1024, '\0');
  int a = c->client_fd, b = c->backend_fd;
  for (;;) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (c->aborted) return;
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !send_all(fds[1 - i].fd, buffer.data(), static_cast<std::size_t>(n))) return;
    }
  }
}

void Front::tls_without_h2(const std::shared_ptr<Connection>& c) {
  // OpenSSL writes with write(): a peer that has gone must not raise SIGPIPE in the test process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  // Ten-second receive and send timeouts bound a silent or stalled client during the handshake and
  // the reads.
  timeval tv{10, 0};
  ::setsockopt(c->client_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(c->client_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
  SSL_set_fd(ssl, c->client_fd);
  if (SSL_accept(ssl) == 1) {
    char buf[4096];
    // Application data is read and discarded until the client closes, an error or timeout occurs,
    // or the connection is aborted.
    while (!c->aborted && SSL_read(ssl, buf, sizeof buf) > 0) {
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  ERR_clear_error();
}

}  // namespace zud::test::detail
