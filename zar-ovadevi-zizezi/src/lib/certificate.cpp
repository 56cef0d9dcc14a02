#include "zar_ovadevi_zizezi/certificate.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "regular_file.hpp"
#include "zud/text/base64.hpp"

namespace zar_ovadevi_zizezi {
namespace {

// The last component of `path` ('/' and '\' both separate; empty and "."
// components are skipped, a leading drive such as "C:" is no component).
std::optional<std::string_view> file_name(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.remove_prefix(2);
  }
  std::optional<std::string_view> last;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (last && *last == "..") return std::nullopt;
  return last;
}

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace

namespace detail {

std::optional<std::string> read_regular_file(const std::string& path, std::string& error) {
  if (path.find('\0') != std::string::npos) {
    error = "file name contained an unexpected NUL byte";
    return std::nullopt;
  }
  // Non-blocking open: a FIFO must not wait for a writer before we can
  // refuse it. Only a regular file has an end to read to.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = os_error_text(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = os_error_text(errno);
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? os_error_text(EISDIR) : "not a regular file";
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = os_error_text(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace detail

Outcome<std::string> load_certificate(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return Report("No extension");
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return Report("No extension");

  // Only ASCII letters can upper-case into the accepted names.
  std::string extension(name->substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  const bool der = extension == "DER";
  if (!der && extension != "PEM" && extension != "CRT") return Report("Unknown extension");

  std::string error;
  auto content = detail::read_regular_file(std::string(path), error);
  if (!content) return Report("Could not read certificate: " + std::string(path)).with_cause(std::move(error));
  if (!der) return std::move(*content);

  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  pem += zud::text::base64_encode(*content);
  pem += "\n-----END CERTIFICATE-----\n";
  return pem;
}

}  // namespace zar_ovadevi_zizezi
