/*
 * Reads a certificate file and returns it as PEM text, choosing the format by the file name's
 * extension alone, upper-cased. "DER" content is base64-encoded and wrapped in certificate
 * markers; "PEM" and "CRT" content is returned as read, without any check of what it holds.
 */
#include "zar_ovadevi_zizezi/certificate.hpp"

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
  // Example: "C:\certs\ca.der" loses "C:", then splits into "", "certs" and "ca.der", so the last
  // component is "ca.der". A trailing separator adds only an empty part, which is skipped.
  std::optional<std::string_view> last;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  // A path ending in ".." gives no name, which the caller reports as "No extension".
  if (last && *last == "..") return std::nullopt;
  return last;
}

}  // namespace


Outcome<std::string> load_certificate(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return Report("No extension");
  const std::size_t dot = name->rfind('.');
  // A dot at index 0 (".pem") means a name with no extension.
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
  // The read error becomes the cause below a top-level text that names the path.
  if (!content) return Report("Could not read certificate: " + std::string(path)).with_cause(std::move(error));
  if (!der) return std::move(*content);

  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  pem += zud::text::base64_encode(*content);
  pem += "\n-----END CERTIFICATE-----\n";
  return pem;
}

}  // namespace zar_ovadevi_zizezi
