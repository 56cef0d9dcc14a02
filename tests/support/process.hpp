// Temporary directories, child processes and loopback ports for tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace zud::testing {

class SupportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fresh directory under the system temp dir, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// Runs a program to its end; throws SupportError with its output when it fails.
std::string run_program(const std::vector<std::string>& argv);

// A child process in a process group of its own, with standard output and error
// going to a log file. Killed with its group when the object goes away, and also
// when the thread that started it ends, so start it from a long-lived thread.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const std::vector<std::string>& argv, const std::string& log_file);
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;

  pid_t pid() const { return pid_; }
  bool running();
  // SIGTERM to the group, then SIGKILL after a grace period; waits for the child.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  // SIGKILL to the group at once.
  void kill_now();
  const std::string& log_file() const { return log_; }
  std::string log() const;

 private:
  pid_t pid_ = -1;
  std::string log_;
};

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t pick_free_port();

// True once process `pid` holds a socket listening on 127.0.0.1:port; false when it
// exits first or the timeout passes.
bool wait_until_listening(ChildProcess& process, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace zud::testing
