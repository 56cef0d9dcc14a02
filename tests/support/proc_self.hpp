// What this process holds, counted from /proc/self, for tests that check that
// nothing is left behind.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

namespace zud::testing {

// Entries of a /proc/self directory, optionally only those that pass `keep`.
inline std::size_t count_entries(const char* dir, const std::function<bool(const std::string&)>& keep = {}) {
  std::size_t n = 0;
  if (DIR* d = ::opendir(dir)) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && (!keep || keep(name))) ++n;
    }
    ::closedir(d);
  }
  return n;
}

// Threads of this process.
inline std::size_t thread_count() { return count_entries("/proc/self/task"); }

// Threads of our runtimes, by the name their workers carry.
inline std::size_t runtime_thread_count() {
  return count_entries("/proc/self/task", [](const std::string& task) {
    std::ifstream comm("/proc/self/task/" + task + "/comm");
    std::string name;
    return std::getline(comm, name) && name == "zud-runtime";
  });
}

// Open descriptors of this process.
inline std::size_t descriptor_count() { return count_entries("/proc/self/fd"); }

// Sockets among them (both ends of a loopback connection count).
inline std::size_t socket_count() {
  return count_entries("/proc/self/fd", [](const std::string& fd) {
    char target[64];
    const ssize_t n = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
    return n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind("socket:", 0) == 0;
  });
}

}  // namespace zud::testing
