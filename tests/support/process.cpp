/*
 * Implements the temporary directory, child process and loopback port helpers. Children start by
 * fork and execv, with stdin from /dev/null and stdout and stderr in a log file. run_program waits
 * for its child to end. ChildProcess puts its child in a process group of its own, so running,
 * stop and kill_now can signal the whole group. wait_until_listening ties these together: it
 * checks that the child lives, reads /proc/net/tcp for sockets listening on the port, and looks
 * for one of them among the child's open descriptors.
 */
#include "support/process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace zud::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zud-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the edited buffer becomes the path.
  if (!::mkdtemp(pattern.data())) throw SupportError(std::string("mkdtemp: ") + std::strerror(errno));
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
  std::string p = file(name);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  // The stream is checked after writing, so a failed open and a failed write both throw.
  if (!out) throw SupportError("cannot write " + p);
  return p;
}

namespace {

// Resolves a program name through PATH before forking, so the child only calls execv.
std::string find_program(const std::string& name) {
  // A name containing a slash is used as given, without a PATH search.
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  // When PATH is unset a default list is used; the sbin directories are appended in both cases.
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  dirs += ":/usr/sbin:/sbin";
  std::istringstream in(dirs);
  for (std::string dir; std::getline(in, dir, ':');) {
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw SupportError("program not found: " + name);
}

// Program lookup, the argv pointer array and both opens happen before fork, so the child only
// makes system calls before execv.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log_file, bool own_group) {
  std::string program = find_program(argv.at(0));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int log = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) throw SupportError("cannot open " + log_file);
  int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (own_group) ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // prctl arms SIGKILL for when the forking thread ends; if the parent was already gone before
    // that, getppid differs and the child exits with 127 instead of running on.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(devnull, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::execv(program.c_str(), args.data());
    ::_exit(127);
  }
  ::close(log);
  ::close(devnull);
  // Both descriptors are closed before the fork result is checked, so they are not left open when
  // fork fails.
  if (pid < 0) throw SupportError(std::string("fork: ") + std::strerror(errno));
  // setpgid runs in both parent and child, so the group exists whichever runs first, and a kill of
  // -pid right after spawn reaches it.
  if (own_group) ::setpgid(pid, pid);
  return pid;
}

}  // namespace

std::string run_program(const std::vector<std::string>& argv) {
  TempDir dir;
  std::string log = dir.file("output");
  pid_t pid = spawn(argv, log, false);
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The log sits in a TempDir local to this call, so it is read before the directory is removed on
  // return.
  std::string out = read_file(log);
  // Death by a signal counts as failure too; the message carries the whole command line and its
  // output.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string cmd;
    for (const auto& a : argv) cmd += a + " ";
    throw SupportError("command failed: " + cmd + "\n" + out);
  }
  return out;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& log_file)
    : pid_(spawn(argv, log_file, true)), log_(log_file) {}

ChildProcess::~ChildProcess() { stop(); }

// Setting other.pid_ to -1 makes the moved-from object's stop return at once.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), log_(std::move(other.log_)) {
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child already held is stopped before the new one is taken over.
    stop();
    pid_ = other.pid_;
    log_ = std::move(other.log_);
    other.pid_ = -1;
  }
  return *this;
}

bool ChildProcess::running() {
  // Covers both a default-constructed object and a child already reaped.
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  // A reaped leader's group may still hold its children, so they are killed too; a waitpid error
  // is reported as still running.
  if (r == pid_) {
    ::kill(-pid_, SIGKILL);  // whatever the child left behind in its group
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  auto until = std::chrono::steady_clock::now() + grace;
  int status = 0;
  // Polls every 10 ms; with the 3000 ms default that is about 300 checks before SIGKILL.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-pid_, SIGKILL);
  pid_ = -1;
}

void ChildProcess::kill_now() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string ChildProcess::log() const {
  try {
    return read_file(log_);
  } catch (const SupportError&) {
    return {};
  }
}

// Binding to port 0 of the zeroed address lets the kernel pick a port, which getsockname reads
// back; the socket is closed at once, so the port is not reserved.
std::uint16_t pick_free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw SupportError("no free port on 127.0.0.1");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

namespace {

// Inodes of the sockets listening on 127.0.0.1:port.
std::set<std::string> listening_inodes(std::uint16_t port) {
  std::set<std::string> out;
  std::ifstream in("/proc/net/tcp");
  std::string line;
  // The first line holds column headings and is skipped.
  std::getline(in, line);
  char want[32];
  std::snprintf(want, sizeof want, "0100007F:%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string sl, local, remote, state, queues, timer, retr, uid, timeout, inode;
    fields >> sl >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
    // State 0A is LISTEN; each inode is put in the "socket:[N]" form that the /proc fd links show.
    if (local == want && state == "0A") out.insert("socket:[" + inode + "]");
  }
  return out;
}

bool holds_any(pid_t pid, const std::set<std::string>& links) {
  std::error_code ec;
  // If the directory cannot be opened, for example because the process has exited, ec is set, the
  // loop does not run and the result is false.
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code ec2;
    auto target = fs::read_symlink(entry.path(), ec2);
    if (!ec2 && links.count(target.string())) return true;
  }
  return false;
}

}  // namespace

bool wait_until_listening(ChildProcess& process, std::uint16_t port, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  // Checks every 20 ms; a child that exits ends the wait at once with false.
  while (std::chrono::steady_clock::now() < until) {
    if (!process.running()) return false;
    auto inodes = listening_inodes(port);
    // Requiring the child to hold the socket rules out another process that took the port.
    if (!inodes.empty() && holds_any(process.pid(), inodes)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace zud::testing
