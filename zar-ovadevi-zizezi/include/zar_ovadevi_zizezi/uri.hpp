// URI parser for endpoint and proxy texts: absolute URIs (scheme "://"
// authority path-and-query), authority-form "host:port", and origin-form
// paths. Failures carry a fixed message (see `uri_error_message`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zar_ovadevi_zizezi/report.hpp"

namespace zar_ovadevi_zizezi {

enum class UriError {
  InvalidUriChar,      // "invalid uri character"
  InvalidScheme,       // "invalid scheme"
  InvalidAuthority,    // "invalid authority"
  InvalidPort,         // "invalid port"
  InvalidFormat,       // "invalid format"
  SchemeMissing,       // "scheme missing"
  AuthorityMissing,    // "authority missing"
  PathMissing,         // "path missing"
  PathNoLeadingSlash,  // "path does not start with slash"
  TooLong,             // "uri too long"
  Empty,               // "empty string"
  SchemeTooLong,       // "scheme too long"
};

std::string_view uri_error_message(UriError error);

// Longest text accepted, in bytes.
inline constexpr std::size_t kUriMaxLength = 65534;
// Longest scheme accepted, in bytes.
inline constexpr std::size_t kUriMaxSchemeLength = 64;

class Uri {
 public:
  // Parses `text`; the report's message is `uri_error_message` of the failure.
  static Outcome<Uri> parse(std::string_view text);
  static std::variant<Uri, UriError> try_parse(std::string_view text);

  bool has_scheme() const { return has_scheme_; }
  // The scheme without "://"; "http" and "https" are lower-cased, any other
  // scheme keeps its case. Empty when there is none.
  const std::string& scheme() const { return scheme_; }

  bool has_authority() const { return !authority_.empty(); }
  // Everything between "://" and the path, user information included.
  const std::string& authority() const { return authority_; }
  // The authority without user information (the text after its last '@').
  std::string_view host_port() const;
  // Host as written; an IPv6 literal keeps its brackets. Empty without authority.
  std::string_view host() const;
  // Host with the brackets of an IPv6 literal removed.
  std::string_view host_unbracketed() const;
  // The explicit port; none when absent or empty ("host:").
  std::optional<std::uint16_t> port() const { return port_; }
  // The explicit port, else 443 for https and 80 for every other scheme.
  std::uint16_t port_or_default() const;

  // Path as sent in a request: "/" for an absolute URI with an empty path.
  std::string_view path() const;
  // Query without '?', when there is one.
  std::optional<std::string_view> query() const;

  // The URI as text: scheme "://" authority path ["?" query].
  std::string text() const;

  bool operator==(const Uri&) const = default;

 private:
  Uri() = default;
  bool has_scheme_ = false;
  std::string scheme_;
  std::string authority_;
  std::string path_and_query_;
  std::optional<std::size_t> query_start_;  // index of '?' in path_and_query_
  std::optional<std::uint16_t> port_;
};

}  // namespace zar_ovadevi_zizezi
