// How a channel will reach its service, decided before any network traffic:
// the URI, the server name, the trusted roots and the proxy.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "connect.hpp"
#include "zar_ovadevi_zizezi/proxy.hpp"

namespace zar_ovadevi_zizezi::detail {

// The plan of the service channel (see create_channel).
Outcome<ConnectPlan> plan_service_channel(std::string_view host, std::uint16_t port,
                                          std::optional<std::string_view> cert_file, ProxyConfig proxy);

// The plan of an endpoint channel (see create_endpoint_channel).
Outcome<ConnectPlan> plan_endpoint_channel(std::string_view endpoint);

}  // namespace zar_ovadevi_zizezi::detail
