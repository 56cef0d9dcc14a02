// IP address literals, as host names carry them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zud::text {

// Dotted quad: exactly four decimal parts, each at most 255 and without
// leading zeros ("0" itself is fine). The bytes in network order.
std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) noexcept;

// Groups of one to four hex digits separated by ':', with at most one "::"
// standing for one or more zero groups, and optionally a dotted quad (as
// above) in the last 32 bits. No brackets, no zone ("%eth0"). The bytes in
// network order.
std::optional<std::array<std::uint8_t, 16>> parse_ipv6(std::string_view text) noexcept;

}  // namespace zud::text
