// Pieces shared by the benchmark drivers: option lists, statistics, a scratch
// directory.
#pragma once

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace zud::bench {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "a,b,,c" -> {"a", "b", "c"}
inline std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string item; std::getline(s, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
inline double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// A new directory /tmp/<prefix>-XXXXXX, or "" (and the reason on stderr).
inline std::string make_scratch_dir(const std::string& prefix) {
  std::string path = "/tmp/" + prefix + "-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) {
    std::perror("mkdtemp");
    return {};
  }
  return path;
}

}  // namespace zud::bench
