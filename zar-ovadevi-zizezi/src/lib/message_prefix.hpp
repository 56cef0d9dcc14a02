// The prefix before every gRPC message on a stream, in both directions.
//
//   +------------+---------------------------+----------------------+
//   | COMPRESSED |          LENGTH           |       MESSAGE        |
//   +------------+---------------------------+----------------------+
//   |     1      |      4, big endian        |     LENGTH bytes     |
//   +------------+---------------------------+----------------------+
//
// COMPRESSED is 1 when the message is compressed with the stream's
// grpc-encoding, else 0; what a reader accepts is its own rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zar_ovadevi_zizezi::detail {

inline constexpr std::size_t kMessagePrefixSize = 5;

struct MessagePrefix {
  std::uint8_t compressed = 0;
  std::uint32_t length = 0;
  // The prefix and its message together.
  std::size_t total() const { return kMessagePrefixSize + length; }
};

inline void append_message_prefix(std::string& out, MessagePrefix prefix) {
  const std::uint32_t n = prefix.length;
  const char bytes[kMessagePrefixSize] = {static_cast<char>(prefix.compressed), static_cast<char>((n >> 24) & 0xFF),
                                          static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                                          static_cast<char>(n & 0xFF)};
  out.append(bytes, kMessagePrefixSize);
}

// The prefix at the start of `received`; none while its 5 bytes are not all there.
inline std::optional<MessagePrefix> parse_message_prefix(std::string_view received) {
  if (received.size() < kMessagePrefixSize) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(received.data());
  return MessagePrefix{.compressed = p[0],
                       .length = (std::uint32_t{p[1]} << 24) | (std::uint32_t{p[2]} << 16) |
                                 (std::uint32_t{p[3]} << 8) | std::uint32_t{p[4]}};
}

}  // namespace zar_ovadevi_zizezi::detail
