#include "zar_ovadevi_zizezi/uri.hpp"

#include <array>

#include "text_match.hpp"

namespace zar_ovadevi_zizezi {
namespace {

bool is_alnum(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

bool is_scheme_char(unsigned char b) { return is_alnum(b) || b == '+' || b == '-' || b == '.'; }

// Characters allowed in an authority (besides '%', handled apart).
bool is_authority_char(unsigned char b) {
  if (is_alnum(b)) return true;
  switch (b) {
    case '!': case '#': case '$': case '&': case '\'': case '(': case ')': case '*':
    case '+': case ',': case '-': case '.': case '/': case ':': case ';': case '=':
    case '?': case '@': case '[': case ']': case '_': case '~':
      return true;
    default:
      return false;
  }
}

// Bytes 0x7F and above are accepted as they are, so non-ASCII text passes the path check without
// percent-encoding.
bool is_path_char(unsigned char b) {
  return b == 0x21 || (b >= 0x24 && b <= 0x3B) || b == 0x3D || (b >= 0x40 && b <= 0x5F) ||
         (b >= 0x61 && b <= 0x7A) || b == 0x7C || b == 0x7E || b == '"' || b == '{' || b == '}' ||
         b >= 0x7F;
}

// Unlike the path set this one admits '?', so a second '?' stays part of the query.
bool is_query_char(unsigned char b) {
  return b == 0x21 || (b >= 0x24 && b <= 0x3B) || b == 0x3D || (b >= 0x3F && b <= 0x7E) || b >= 0x7F;
}

struct SchemeScan {
  enum Kind { None, Http, Https, Other } kind = None;
  // try_parse skips length + 3 bytes for every kind, so Http and Https carry 4 and 5 as well.
  std::size_t length = 0;  // for Other: the scheme's length before "://"
};

std::variant<SchemeScan, UriError> scan_scheme(std::string_view s) {
  if (s.size() >= 7 && detail::ascii_iequal(s.substr(0, 7), "http://")) return SchemeScan{SchemeScan::Http, 4};
  if (s.size() >= 8 && detail::ascii_iequal(s.substr(0, 8), "https://")) return SchemeScan{SchemeScan::Https, 5};
  // Looks for the first ':'. A non-scheme byte before it, or a ':' not followed by "//", ends the
  // search with None. Example: "example.com:8080" stops at the colon because "80" is not "//", so
  // it is read as an authority.
  if (s.size() > 3) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b == ':') {
        if (s.size() < i + 3 || s.substr(i + 1, 2) != "//") break;
        // A ':' at index 0, as in "://x", is a scheme with no name.
        if (i == 0) return UriError::InvalidScheme;
        if (i > kUriMaxSchemeLength) return UriError::SchemeTooLong;
        return SchemeScan{SchemeScan::Other, i};
      }
      if (!is_scheme_char(b)) break;
    }
  }
  return SchemeScan{};
}

struct AuthorityScan {
  // Offset of the first '/', '?' or '#', or the text's size when none occurs.
  std::size_t end = 0;  // where the authority ends in the scanned text
  std::optional<std::uint16_t> port;
};

// Reads a port of decimal digits; an empty text means no port.
bool read_port(std::string_view digits, std::optional<std::uint16_t>& port) {
  if (digits.empty()) return true;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after every digit, so the value never passes 655359 and cannot overflow; "65536"
    // fails here and "00080" gives 80.
    if (value > 65535) return false;
  }
  port = static_cast<std::uint16_t>(value);
  return true;
}

// Finds where the authority at the start of `s` ends and checks it.
std::variant<AuthorityScan, UriError> scan_authority(std::string_view s) {
  constexpr unsigned kMaxColons = 8;  // [FEDC:BA98:7654:3210:FEDC:BA98:7654:3210]:80
  unsigned colons = 0;
  bool open_bracket = false;
  bool close_bracket = false;
  bool has_percent = false;
  std::size_t end = s.size();
  std::optional<std::size_t> at_sign;

  // The scan stops at the first '/', '?' or '#'; everything after that belongs to the path.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '/' || b == '?' || b == '#') {
      end = i;
      break;
    }
    if (b == ':') {
      if (colons >= kMaxColons) return UriError::InvalidAuthority;
      ++colons;
    } else if (b == '[') {
      if (has_percent || open_bracket) return UriError::InvalidAuthority;
      open_bracket = true;
    } else if (b == ']') {
      if (!open_bracket || close_bracket) return UriError::InvalidAuthority;
      close_bracket = true;
      colons = 0;  // they belonged to the IPv6 literal
      has_percent = false;
    } else if (b == '@') {
      // A later '@' overwrites an earlier one, so at_sign is the last one, the same split
      // host_port() uses.
      at_sign = i;
      colons = 0;  // they belonged to the user information
      has_percent = false;
    } else if (b == '%') {
      has_percent = true;  // allowed only in the user information
    } else if (!is_authority_char(b)) {
      return UriError::InvalidUriChar;
    }
  }

  if (open_bracket != close_bracket) return UriError::InvalidAuthority;
  // After the resets only colons in the host part are counted, so at most one, the port separator,
  // is allowed. Example: "[::1]:8080" resets at ']' and ends with one colon.
  if (colons > 1) return UriError::InvalidAuthority;
  // An '@' as the last authority byte leaves an empty host, as in "user@".
  if (end > 0 && at_sign == end - 1) return UriError::InvalidAuthority;
  if (has_percent) return UriError::InvalidAuthority;

  // Host and port: after the last '@'. A bracketed literal must stand first
  // and may be followed only by the port.
  std::string_view host_port = s.substr(0, end);
  if (at_sign) host_port.remove_prefix(*at_sign + 1);
  std::string_view port_text;
  if (!host_port.empty() && host_port.front() == '[') {
    const std::size_t close = host_port.find(']');
    std::string_view rest = host_port.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return UriError::InvalidAuthority;
      port_text = rest.substr(1);
    }
  } else {
    if (host_port.find_first_of("[]") != std::string_view::npos) return UriError::InvalidAuthority;
    // The colon check above leaves at most one ':' here, so everything after it is the port; "h:"
    // gives empty port text and so no port.
    const std::size_t colon = host_port.find(':');
    if (colon != std::string_view::npos) port_text = host_port.substr(colon + 1);
  }
  AuthorityScan scan{end, std::nullopt};
  if (!read_port(port_text, scan.port)) return UriError::InvalidPort;
  return scan;
}

// Checks a path and query; returns its length without the fragment.
std::variant<std::size_t, UriError> scan_path_and_query(std::string_view s,
                                                        std::optional<std::size_t>& query_start) {
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '?') {
      // The index is relative to `s`, and try_parse stores `s` from its start, so it stays valid
      // in path_and_query_.
      query_start = i;
      break;
    }
    // The returned length stops before '#', so the fragment is dropped.
    if (b == '#') return i;
    if (!is_path_char(b)) return UriError::InvalidUriChar;
  }
  if (query_start) {
    for (++i; i < s.size(); ++i) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b == '#') return i;
      if (!is_query_char(b)) return UriError::InvalidUriChar;
    }
  }
  return s.size();
}

}  // namespace

std::string_view uri_error_message(UriError error) {
  switch (error) {
    case UriError::InvalidUriChar: return "invalid uri character";
    case UriError::InvalidScheme: return "invalid scheme";
    case UriError::InvalidAuthority: return "invalid authority";
    case UriError::InvalidPort: return "invalid port";
    case UriError::InvalidFormat: return "invalid format";
    case UriError::SchemeMissing: return "scheme missing";
    case UriError::AuthorityMissing: return "authority missing";
    case UriError::PathMissing: return "path missing";
    case UriError::PathNoLeadingSlash: return "path does not start with slash";
    case UriError::TooLong: return "uri too long";
    case UriError::Empty: return "empty string";
    case UriError::SchemeTooLong: return "scheme too long";
  }
  // Reached only for a value outside the listed enumerators.
  return "invalid format";
}

std::variant<Uri, UriError> Uri::try_parse(std::string_view s) {
  // Length is checked before emptiness, and both before any scanning.
  if (s.size() > kUriMaxLength) return UriError::TooLong;
  if (s.empty()) return UriError::Empty;

  Uri uri;
  auto set_path = [&uri](std::string_view text) -> std::optional<UriError> {
    auto r = scan_path_and_query(text, uri.query_start_);
    if (auto* e = std::get_if<UriError>(&r)) return *e;
    uri.path_and_query_ = std::string(text.substr(0, std::get<std::size_t>(r)));
    return std::nullopt;
  };
  // Used where the whole text must be an authority: if the scan stops early at '/', '?' or '#',
  // the caller's if_partial code is returned. Example: "?" scans to end 0, not 1, so it fails with
  // InvalidUriChar.
  auto set_authority_only = [&uri](std::string_view text, UriError if_partial) -> std::optional<UriError> {
    auto r = scan_authority(text);
    if (auto* e = std::get_if<UriError>(&r)) return *e;
    const auto& scan = std::get<AuthorityScan>(r);
    if (scan.end != text.size()) return if_partial;
    uri.authority_ = std::string(text);
    uri.port_ = scan.port;
    return std::nullopt;
  };

  // Origin-form ("/path", "*") and the one-character authority.
  if (s.size() == 1) {
    if (s == "/" || s == "*") {
      uri.path_and_query_ = std::string(s);
      return uri;
    }
    // Any other single byte is tried as a one-byte authority such as "a".
    if (auto e = set_authority_only(s, UriError::InvalidUriChar)) return *e;
    return uri;
  }
  if (s.front() == '/') {
    if (auto e = set_path(s)) return *e;
    return uri;
  }

  auto scheme = scan_scheme(s);
  if (auto* e = std::get_if<UriError>(&scheme)) return *e;
  const SchemeScan sc = std::get<SchemeScan>(scheme);
  if (sc.kind == SchemeScan::None) {
    // Authority-form: the whole text must be the authority.
    if (auto e = set_authority_only(s, UriError::InvalidFormat)) return *e;
    return uri;
  }

  uri.has_scheme_ = true;
  switch (sc.kind) {
    case SchemeScan::Http: uri.scheme_ = "http"; break;
    case SchemeScan::Https: uri.scheme_ = "https"; break;
    // Other schemes are kept as written; only http and https are stored as fixed lower-case text.
    default: uri.scheme_ = std::string(s.substr(0, sc.length)); break;
  }
  std::string_view rest = s.substr(sc.length + 3);
  auto auth = scan_authority(rest);
  if (auto* e = std::get_if<UriError>(&auth)) return *e;
  const auto& as = std::get<AuthorityScan>(auth);
  if (as.end == 0) return UriError::InvalidFormat;  // an absolute URI needs an authority
  uri.authority_ = std::string(rest.substr(0, as.end));
  uri.port_ = as.port;
  if (auto e = set_path(rest.substr(as.end))) return *e;
  return uri;
}

Outcome<Uri> Uri::parse(std::string_view text) {
  auto r = try_parse(text);
  // The error code is replaced by its message text from uri_error_message.
  if (auto* e = std::get_if<UriError>(&r)) return Report(std::string(uri_error_message(*e)));
  return std::get<Uri>(std::move(r));
}

std::string_view Uri::host_port() const {
  std::string_view a = authority_;
  const std::size_t at = a.rfind('@');
  if (at != std::string_view::npos) a.remove_prefix(at + 1);
  return a;
}

std::string_view Uri::host() const {
  std::string_view hp = host_port();
  // A bracketed literal keeps its brackets, so "[::1]:80" gives "[::1]". Otherwise the host ends
  // at the first ':', so "h:81" gives "h", and "h" alone stays "h".
  if (!hp.empty() && hp.front() == '[') return hp.substr(0, hp.find(']') + 1);
  return hp.substr(0, hp.find(':'));
}

std::string_view Uri::host_unbracketed() const {
  std::string_view h = host();
  // Example: "[::1]" gives "::1".
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') return h.substr(1, h.size() - 2);
  return h;
}

std::uint16_t Uri::port_or_default() const {
  if (port_) return *port_;
  // Any scheme other than "https", including none, falls back to 80.
  return scheme_ == "https" ? 443 : 80;
}

std::string_view Uri::path() const {
  std::string_view p = path_and_query_;
  if (query_start_) p = p.substr(0, *query_start_);
  if (p.empty() && (has_scheme_ || !path_and_query_.empty())) return "/";
  return p;
}

std::optional<std::string_view> Uri::query() const {
  if (!query_start_) return std::nullopt;
  // Skips the '?' itself; a stored "?" with nothing after gives an empty query, which is distinct
  // from nullopt.
  return std::string_view(path_and_query_).substr(*query_start_ + 1);
}

std::string Uri::text() const {
  std::string out;
  if (has_scheme_) {
    out += scheme_;
    out += "://";
  }
  out += authority_;
  out += path();
  if (auto q = query()) {
    out += '?';
    out += *q;
  }
  return out;
}

}  // namespace zar_ovadevi_zizezi
