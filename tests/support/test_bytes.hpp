// Protobuf wire bytes for tests, written with the protocol's own wire writer.
// Messages are built by concatenating fields: ld(1, "B1") + double_field(7, 12.5).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/hex.hpp"
#include "zud/proto/wire.hpp"

namespace zud::testing {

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
