/*
 * Replaces descriptors 0, 1 and 2 with a pipe already filled with the input and an unlinked
 * temporary file, keeping duplicates of the originals. restore puts the originals back and returns
 * the unread input and everything written. Setting input_ to -1 marks it as done, so a later call,
 * including the destructor's, returns an empty Seen.
 */
#include "support/stdio.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/process.hpp"

namespace zud::testing {

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw SupportError(std::string(what) + ": " + std::strerror(errno));
}

// Everything readable from `fd` up to its end.
std::string read_to_end(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

RedirectedStdio::RedirectedStdio(const std::string& input) {
  int pipe_fds[2];
  check(::pipe(pipe_fds) == 0, "pipe");
  input_ = pipe_fds[0];
  // Small enough for the pipe's buffer; closing the write end makes the end of file.
  check(::write(pipe_fds[1], input.data(), input.size()) == static_cast<ssize_t>(input.size()), "write");
  ::close(pipe_fds[1]);
  std::string name = (std::filesystem::temp_directory_path() / "zud-stdio-XXXXXX").string();
  output_ = ::mkstemp(name.data());
  check(output_ >= 0, "mkstemp");
  ::unlink(name.c_str());

  // Flushing first makes output buffered before the takeover go to the real streams and not into
  // the file.
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 0; fd < 3; ++fd) saved_[fd] = ::dup(fd);
  ::dup2(input_, 0);
  ::dup2(output_, 1);
  ::dup2(output_, 2);
}

RedirectedStdio::~RedirectedStdio() { restore(); }

RedirectedStdio::Seen RedirectedStdio::restore() {
  Seen seen;
  if (input_ < 0) return seen;
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 0; fd < 3; ++fd) {
    ::dup2(saved_[fd], fd);
    ::close(saved_[fd]);
  }
  // Reads from the pipe may have left stdin at end of file; without clearerr, later reads on the
  // restored descriptor would still report it.
  std::clearerr(stdin);
  seen.unread = read_to_end(input_);
  ::lseek(output_, 0, SEEK_SET);
  seen.written = read_to_end(output_);
  ::close(input_);
  ::close(output_);
  input_ = output_ = -1;
  return seen;
}

}  // namespace zud::testing
