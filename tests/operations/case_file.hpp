// Operation cases as data: one file per operation, cases/<operation>.cases,
// read here for the C-level runner and by tests/php/operations.phpt for the
// PHP one.
//
//   # a comment line (outside a section's text)
//   === what the case shows
//   params:
//   <the params text, exactly; may span lines>
//   reply:
//   <how the service answers: one method entry of the test service's scenario
//    JSON, "method" included>
//   result:
//   <the exact result text>
//   error:
//   <the exact last-error text>
//   sent:
//   <the request the service must receive, in the message's JSON form>
//   sent-hex:
//   <the same as hex bytes>
//
// A section's text is its lines up to the next header, without the blank
// lines at its end and without the last line end. `params` is left out for operations without params; a case has `reply`
// exactly when the operation reaches the service, and one of `result` and
// `error`.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zud::testing {

struct OperationCase {
  std::string operation;  // the file's name without ".cases"
  std::string title;
  std::string file;
  int line = 0;
  std::map<std::string, std::string> sections;

  const std::string* section(const std::string& name) const {
    auto it = sections.find(name);
    return it == sections.end() ? nullptr : &it->second;
  }
};

inline std::vector<OperationCase> read_case_file(const std::filesystem::path& path) {
  static const char* const kSections[] = {"params", "reply", "result", "error", "sent", "sent-hex"};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<OperationCase> cases;
  std::string line, current;
  std::vector<std::string> lines;
  int number = 0;
  auto close_section = [&] {
    if (current.empty()) return;
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    if (!cases.back().sections.emplace(current, text).second)
      throw std::runtime_error(path.string() + ":" + std::to_string(number) + ": " + current + " given twice");
    current.clear();
    lines.clear();
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("=== ", 0) == 0) {
      close_section();
      cases.push_back({path.stem().string(), line.substr(4), path.filename().string(), number, {}});
      continue;
    }
    bool header = false;
    for (const char* name : kSections) header = header || line == std::string(name) + ":";
    if (header) {
      if (cases.empty()) throw std::runtime_error(path.string() + ": a section before the first case");
      close_section();
      current = line.substr(0, line.size() - 1);
    } else if (!current.empty()) {
      lines.push_back(line);
    } else if (!line.empty() && line[0] != '#') {
      throw std::runtime_error(path.string() + ":" + std::to_string(number) + ": text outside a section");
    }
  }
  close_section();
  for (const auto& c : cases) {
    if ((c.section("result") != nullptr) == (c.section("error") != nullptr))
      throw std::runtime_error(c.file + ":" + std::to_string(c.line) + ": a case needs one of result and error");
  }
  return cases;
}

// gtest prints a case by where it stands.
inline void PrintTo(const OperationCase& c, std::ostream* out) { *out << c.file << ":" << c.line << ": " << c.title; }

// Every case of every .cases file in `dir`, files in name order.
inline std::vector<OperationCase> read_case_dir(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".cases") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<OperationCase> out;
  for (const auto& f : files) {
    auto cases = read_case_file(f);
    out.insert(out.end(), cases.begin(), cases.end());
  }
  return out;
}

}  // namespace zud::testing
