// Protobuf wire bytes for tests, written with the protocol's own wire writer.
// Messages are built by concatenating fields: ld(1, "B1") + double_field(7, 12.5).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "zud/proto/wire.hpp"

namespace zud::testing {

// "0a 02 ff fe" -> bytes; blanks are ignored.
inline std::string hex_bytes(std::string_view hex) {
  std::string out;
  int nibble = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c == ' ') continue;
    else throw std::invalid_argument("bad hex");
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<char>(nibble * 16 + v));
      nibble = -1;
    }
  }
  return out;
}

// A length-delimited field holding `payload`: a string, bytes or an encoded message.
inline std::string ld(std::uint32_t field, std::string_view payload) {
  std::string out;
  zud::proto::wire::put_length_delimited(out, field, payload);
  return out;
}
inline std::string varint_field(std::uint32_t field, std::uint64_t v) {
  std::string out;
  zud::proto::wire::put_varint_field(out, field, v);
  return out;
}
inline std::string double_field(std::uint32_t field, double v) {
  std::string out;
  zud::proto::wire::put_double_field(out, field, v);
  return out;
}
inline std::string raw_varint(std::uint64_t v) {
  std::string out;
  zud::proto::wire::put_varint(out, v);
  return out;
}

}  // namespace zud::testing
