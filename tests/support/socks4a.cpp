/*
 * Runs a SOCKS4/SOCKS4a proxy on a loopback port that the kernel picks. One acceptor thread
 * accepts clients and starts a thread for each connection. That thread parses the request, records
 * it under mutex_, connects upstream and relays bytes both ways until either side closes or fails.
 * The destructor wakes the acceptor through a pipe and joins it, then shuts down every
 * connection's sockets so the relay threads return, joins them and closes all descriptors.
 */
#include "support/socks4a.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "support/process.hpp"

namespace zud::testing {

struct Socks4aProxy::Connection {
  int client = -1;
  int upstream = -1;
  std::thread thread;
};

// Binding port 0 lets the kernel choose a free port, which getsockname writes back into addr.
Socks4aProxy::Socks4aProxy() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0)
    throw SupportError("the SOCKS4a proxy cannot listen");
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

Socks4aProxy::~Socks4aProxy() {
  // The byte written to the pipe makes the acceptor's poll return even when no client is waiting;
  // stopping_ is checked as well after each poll.
  stopping_ = true;
  char b = 1;
  [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
  acceptor_.join();
  // Every socket is shut down before any join so each relay thread leaves its recv or poll;
  // descriptors are closed only after the join, so no thread can use a number that was reused.
  for (auto& c : connections_) {
    ::shutdown(c->client, SHUT_RDWR);
    if (c->upstream >= 0) ::shutdown(c->upstream, SHUT_RDWR);
  }
  for (auto& c : connections_) {
    c->thread.join();
    ::close(c->client);
    if (c->upstream >= 0) ::close(c->upstream);
  }
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::vector<Socks4Request> Socks4aProxy::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void Socks4aProxy::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
    if (fds[1].revents || stopping_) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto c = std::make_unique<Connection>();
    c->client = fd;
    // The list owns each Connection at a fixed address, so the thread may keep a reference;
    // connections_ needs no lock in the destructor because the acceptor, its only writer, has been
    // joined by then.
    Connection& ref = *c;
    {
      std::lock_guard lock(mutex_);
      connections_.push_back(std::move(c));
    }
    ref.thread = std::thread([this, &ref] { serve(ref); });
  }
}

namespace {

bool read_exact(int fd, char* out, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::recv(fd, out, n, 0);
    if (r <= 0) return false;
    out += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool read_text(int fd, std::string& out) {
  // A NUL-terminated field of at most 256 bytes; a longer one or an early close makes the request
  // fail.
  for (char ch; out.size() < 256;) {
    if (!read_exact(fd, &ch, 1)) return false;
    if (ch == '\0') return true;
    out += ch;
  }
  return false;
}

}  // namespace

void Socks4aProxy::serve(Connection& c) {
  // The 10-second receive timeout bounds how long a silent client can hold this thread during the
  // handshake; it is cleared before relaying.
  timeval tv{10, 0};
  ::setsockopt(c.client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  unsigned char head[8];
  Socks4Request req;
  if (!read_exact(c.client, reinterpret_cast<char*>(head), 8) || !read_text(c.client, req.user)) return;
  req.version = head[0];
  req.command = head[1];
  req.port = static_cast<std::uint16_t>(head[2] << 8 | head[3]);
  char dotted[INET_ADDRSTRLEN];
  ::inet_ntop(AF_INET, head + 4, dotted, sizeof dotted);
  req.address = dotted;
  bool v4a = head[4] == 0 && head[5] == 0 && head[6] == 0 && head[7] != 0;
  if (v4a && !read_text(c.client, req.host)) return;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(req);
  }
  // The reply stays 0x5b unless the request has version 4, command 1, resolves and connects; only
  // then is it set to 0x5a. After a 0x5b reply the connection ends.
  unsigned char reply[8] = {0, 0x5b, 0, 0, 0, 0, 0, 0};
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (req.version == 4 && req.command == 1 &&
      ::getaddrinfo(v4a ? req.host.c_str() : req.address.c_str(), std::to_string(req.port).c_str(), &hints,
                    &found) == 0) {
    int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (up >= 0 && ::connect(up, found->ai_addr, found->ai_addrlen) == 0) {
      c.upstream = up;
      reply[1] = 0x5a;
    } else if (up >= 0) {
      ::close(up);
    }
    ::freeaddrinfo(found);
  }
  if (::send(c.client, reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply || c.upstream < 0) return;
  tv = {0, 0};
  ::setsockopt(c.client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[16384];
  for (;;) {
    pollfd fds[2] = {{c.client, POLLIN, 0}, {c.upstream, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    bool done = false;
    for (int i = 0; i < 2 && !done; ++i) {
      if (!fds[i].revents) continue;
      ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
      if (n <= 0) {
        done = true;
        break;
      }
      // Loops until the whole chunk is sent, since send may write less than asked.
      for (ssize_t off = 0; off < n;) {
        ssize_t w = ::send(fds[1 - i].fd, buf + off, static_cast<std::size_t>(n - off), MSG_NOSIGNAL);
        if (w <= 0) {
          done = true;
          break;
        }
        off += w;
      }
    }
    if (done) break;
  }
  ::shutdown(c.client, SHUT_RDWR);
  ::shutdown(c.upstream, SHUT_RDWR);
}

}  // namespace zud::testing
