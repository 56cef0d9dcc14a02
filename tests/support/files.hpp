// Whole files read into memory, for tests, fuzz targets and benchmark programs.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace zud::testing {

// The bytes of the file at `path`; nothing when it cannot be opened.
inline std::optional<std::string> file_content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

// The same, throwing "cannot read {path}" when it cannot be opened.
inline std::string read_file(const std::string& path) {
  auto content = file_content(path);
  if (!content) throw std::runtime_error("cannot read " + path);
  return std::move(*content);
}

}  // namespace zud::testing
