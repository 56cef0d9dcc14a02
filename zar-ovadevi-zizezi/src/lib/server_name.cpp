#include "server_name.hpp"

#include <algorithm>

#include <openssl/x509v3.h>

#include "proxy_wire.hpp"
#include "zud/text/ip_literal.hpp"

namespace zar_ovadevi_zizezi::detail {

namespace {
bool is_ipv6_literal(std::string_view host) { return zud::text::parse_ipv6(host).has_value(); }

// A fully qualified name may end in one dot (the root); the name is the text
// before it, both where it is checked and where TLS uses it (RFC 6066).
std::string_view without_root_dot(std::string_view name) {
  return name.ends_with('.') ? name.substr(0, name.size() - 1) : name;
}

// At most 253 characters, counted without the root dot.
bool is_dns_name(std::string_view name) {
  name = without_root_dot(name);
  if (name.empty() || name.size() > 253) return false;
  bool all_numeric_last = false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('.', start), name.size());
    const std::string_view label = name.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    bool numeric = true;
    for (char c : label) {
      const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum && c != '-' && c != '_') return false;
      if (!(c >= '0' && c <= '9')) numeric = false;
    }
    all_numeric_last = numeric;
    start = end + 1;
  }
  return !all_numeric_last;
}
}  // namespace

bool is_valid_server_name(std::string_view host) {
  return is_ipv4_literal(host) || is_ipv6_literal(host) || is_dns_name(host);
}

void expect_server_name(SSL* ssl, const std::string& host) {
  if (is_ipv4_literal(host) || is_ipv6_literal(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
  } else {
    const std::string name(without_root_dot(host));
    SSL_set_tlsext_host_name(ssl, name.c_str());
    SSL_set1_host(ssl, name.c_str());
    // Names are checked against subjectAltName only, never the subject CN; a
    // wildcard stands only for a whole left-most label ("*.example.com").
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  }
}

}  // namespace zar_ovadevi_zizezi::detail
