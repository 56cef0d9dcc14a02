// HTTP/2 frames and header blocks built by hand, for scripted servers in tests
// and the call fuzzer: what a server would send, written without the library
// the connection reads them with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zud::testing {

// One frame appended to `out`:
//   +-----------------------------------------------+
//   |                 Length (24)                   |
//   +---------------+---------------+---------------+
//   |   Type (8)    |   Flags (8)   |
//   +-+-------------+---------------+-------------------------------+
//   |R|                 Stream Identifier (31)                      |
//   +=+=============================================================+
//   |                   Frame Payload (Length)                    ...
//   +---------------------------------------------------------------+
inline void append_h2_frame(std::string& out, std::uint8_t type, std::uint8_t flags, std::uint32_t stream,
                            std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  const char header[9] = {static_cast<char>(n >> 16),      static_cast<char>(n >> 8),
                          static_cast<char>(n),            static_cast<char>(type),
                          static_cast<char>(flags),        static_cast<char>(stream >> 24),
                          static_cast<char>(stream >> 16), static_cast<char>(stream >> 8),
                          static_cast<char>(stream)};
  out.append(header, sizeof header);
  out.append(payload);
}

inline std::string h2_frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream, std::string_view payload) {
  std::string frame;
  append_h2_frame(frame, type, flags, stream, payload);
  return frame;
}

// A header block of literal fields without indexing (names and values
// shorter than 127 bytes), as HPACK encodes them.
inline std::string h2_header_block(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string block;
  for (const auto& [name, value] : fields) {
    block += '\0';
    block += static_cast<char>(name.size());
    block += name;
    block += static_cast<char>(value.size());
    block += value;
  }
  return block;
}

// A gRPC message as a DATA frame carries it: flag 0, big-endian length, the
// bytes. Written out here rather than with the channel's own prefix writer,
// so that a fault there does not hide itself.
inline std::string grpc_frame(std::string_view message) {
  const auto n = static_cast<std::uint32_t>(message.size());
  std::string out{'\0', static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  out.append(message);
  return out;
}

}  // namespace zud::testing
