// Helpers for writing wire bytes in tests.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "zud/proto/decode.hpp"
#include "zud/proto/wire.hpp"

namespace zud::proto::testing {

// "0a 02 ff fe" -> bytes; blanks are ignored.
inline std::string hex_bytes(std::string_view hex) {
  std::string out;
  // nibble holds the pending high half of a byte, or -1 when none is pending. A trailing odd digit
  // is left here and dropped when the loop ends, so "0a f" yields the single byte 0x0a.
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
      // The high digit is scaled by 16 and the low one added: "ff" gives 15 * 16 + 15 = 255,
      // stored as a char.
      out.push_back(static_cast<char>(nibble * 16 + v));
      nibble = -1;
    }
  }
  return out;
}

// A length-delimited field holding `payload`.
inline std::string ld(std::uint32_t field, std::string_view payload) {
  std::string out;
  wire::put_length_delimited(out, field, payload);
  return out;
}
inline std::string varint_field(std::uint32_t field, std::uint64_t v) {
  std::string out;
  wire::put_varint_field(out, field, v);
  return out;
}
inline std::string double_field(std::uint32_t field, double v) {
  std::string out;
  wire::put_double_field(out, field, v);
  return out;
}
// Unlike varint_field, no field number is passed, so only the encoded value is written.
inline std::string raw_varint(std::uint64_t v) {
  std::string out;
  wire::put_varint(out, v);
  return out;
}

// The decoded record (by value: decoders return temporaries).
template <class T>
T ok(Decoded<T> d) {
  // Index 0 is the record and index 1 the error. Throwing the error's status message makes a
  // failed decode show its reason instead of a bad_variant_access.
  if (d.index() != 0) throw std::runtime_error("decode failed: " + std::get<1>(d).status_message());
  return std::move(std::get<0>(d));
}

template <class T>
std::string failure(const Decoded<T>& d) {
  // Returns "<decoded>" on success, so comparing against an expected error message still fails
  // readably when decoding did not fail.
  if (d.index() == 0) return "<decoded>";
  return std::get<1>(d).status_message();
}

}  // namespace zud::proto::testing
