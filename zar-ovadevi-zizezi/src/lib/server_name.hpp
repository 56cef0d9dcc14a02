// The server names a TLS client checks the certificate against.
#pragma once

#include <string>
#include <string_view>

#include <openssl/ssl.h>

namespace zar_ovadevi_zizezi::detail {

// A server name TLS can check: a DNS name or an IP address literal.
bool is_valid_server_name(std::string_view host);

// Sets up `ssl` to accept only a certificate for `host`: its IP address when
// it is an address literal, else its DNS name (sent as SNI too), matched
// against subjectAltName only, a wildcard only as the whole left-most label.
// One trailing dot of a DNS name is left out of both.
void expect_server_name(SSL* ssl, const std::string& host);

}  // namespace zar_ovadevi_zizezi::detail
