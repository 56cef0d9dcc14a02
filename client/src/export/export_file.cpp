/*
 * Writes an export into a temporary file beside its final path and moves it into place only on
 * commit. create picks an unused hidden name in the final path's directory and opens it, and write
 * appends bytes. The rvalue commit closes the file and renames it. discard, which the destructor
 * also runs, closes the descriptor and deletes the temporary file unless commit has finished.
 */
#include "zud/client/export_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

namespace zud::client {

namespace {

// Tries this many random names before giving up with the last EEXIST.
constexpr int kNameAttempts = 64;

// Ten base-36 digits from 64 random bits, least significant first.
std::string random_suffix() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::uint64_t bits = (std::uint64_t{device()} << 32) | device();
  std::string out;
  for (int i = 0; i < 10; ++i) {
    out.push_back(kDigits[bits % 36]);
    bits /= 36;
  }
  return out;
}

}  // namespace

std::variant<ExportFile, IoError> ExportFile::create(std::string final_path) {
  // A NUL byte would cut short the path passed to the system calls, so it is refused.
  if (final_path.find('\0') != std::string::npos) return IoError::from_os(EINVAL);
  struct stat st {};
  if (::lstat(final_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return IoError::from_os(EISDIR);
  const auto slash = final_path.rfind('/');
  // Example: "out/a.zip" gives dir "out/" and name "a.zip", so the temporary file is "out/.a.zip."
  // plus the suffix. A path without a slash puts it in the working directory.
  const std::string dir = slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  int error = EEXIST;
  // Only EEXIST tries another name; any other open failure ends the loop and is returned.
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    std::string temp = dir + "." + name + "." + random_suffix();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return ExportFile(fd, std::move(temp), std::move(final_path));
    error = errno;
  }
  return IoError::from_os(error);
}

ExportFile::ExportFile(ExportFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temp_path_(std::exchange(other.temp_path_, {})),
      final_path_(std::move(other.final_path_)) {}

ExportFile::~ExportFile() { discard(); }

void ExportFile::discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

std::optional<IoError> ExportFile::write(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoError::from_os(errno);
    }
    // A write that reports zero bytes would make no progress, so it becomes an error.
    if (n == 0) return IoError::custom("failed to write whole buffer");
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::optional<IoError> ExportFile::commit() && {
  // The descriptor is gone after close whatever it returns.
  if (::close(std::exchange(fd_, -1)) != 0) {
    const int error = errno;
    discard();
    return IoError::from_os(error);
  }
  if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
    const int error = errno;
    discard();
    return IoError::from_os(error);
  }
  // Clearing the path keeps the destructor's discard from unlinking the temporary name after the
  // rename.
  temp_path_.clear();
  return std::nullopt;
}

}  // namespace zud::client
