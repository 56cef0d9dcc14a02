// The certificate file a client trusts instead of the system roots.
#pragma once

#include <string>
#include <string_view>

#include "zar_ovadevi_zizezi/report.hpp"

namespace zar_ovadevi_zizezi {

// Reads the certificate file at `path` and returns it as PEM text. The kind is
// decided by the file name's extension alone (case-insensitive), before the
// file is touched: DER is converted to one PEM certificate, PEM and CRT are
// returned byte for byte. Failures: "No extension", "Unknown extension",
// "Could not read certificate: {path}" (the file system's error as cause).
Outcome<std::string> load_certificate(std::string_view path);

}  // namespace zar_ovadevi_zizezi
