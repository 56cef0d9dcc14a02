// The file an export archive is downloaded into. The bytes go into a new
// temporary file beside the final path; only `commit` puts the archive under
// the final name, so a failed or abandoned download never leaves a partial
// file there and never touches an earlier one.
#pragma once

#include <string>
#include <string_view>
#include <optional>
#include <variant>

#include "zud/client/error.hpp"

namespace zud::client {

class ExportFile {
 public:
  // Creates the temporary file "<dir>/.<name>.<random>" for the final path
  // "<dir>/<name>": created exclusively (an existing file or a planted link
  // is never opened), write-only, with the permissions of any new file. A
  // path holding a NUL character is refused with EINVAL, and a final path
  // that names a directory (not a link to one), which the rename could never
  // replace, with EISDIR, both before anything is opened.
  static std::variant<ExportFile, IoError> create(std::string final_path);

  ExportFile(ExportFile&& other) noexcept;
  ExportFile& operator=(ExportFile&&) = delete;
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  // An uncommitted file is closed and removed.
  ~ExportFile();

  // Appends all of `bytes`, repeating short and interrupted writes; a write
  // that takes no byte fails with "failed to write whole buffer".
  std::optional<IoError> write(std::string_view bytes);

  // Closes the file (a failing close fails the commit) and renames it over
  // the final path. On failure the temporary file is removed.
  std::optional<IoError> commit() &&;

  const std::string& temporary_path() const { return temp_path_; }

 private:
  ExportFile(int fd, std::string temp_path, std::string final_path)
      : fd_(fd), temp_path_(std::move(temp_path)), final_path_(std::move(final_path)) {}
  void discard() noexcept;

  int fd_ = -1;
  std::string temp_path_;   // empty once committed or discarded
  std::string final_path_;
};

}  // namespace zud::client
