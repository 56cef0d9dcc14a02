// The certificates a TLS client trusts: those of a certificate file, or the
// system roots.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ssl/context.hpp>

#include "zar_ovadevi_zizezi/report.hpp"

namespace zar_ovadevi_zizezi {
namespace asio = boost::asio;
}

namespace zar_ovadevi_zizezi::detail {

// TLS client context: trust = every certificate of `pem` when given, else the
// system roots (SSL_CERT_FILE / SSL_CERT_DIR when set, else OpenSSL's
// default paths). PEM blocks are read alike in both, by their label; a
// certificate block that does not parse is skipped among the system roots.
// Fails ("transport error") when a certificate block of `pem` does not parse
// or no system root is found.
Outcome<std::shared_ptr<asio::ssl::context>> make_tls_context(const std::optional<std::string>& pem);

}  // namespace zar_ovadevi_zizezi::detail
