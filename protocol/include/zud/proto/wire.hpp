// The Protocol Buffers binary wire format: a writer that appends to a
// std::string and a bounds-checked reader over a received byte range.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zud::proto::wire {

enum class WireType : std::uint8_t {
  Varint = 0,
  SixtyFourBit = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  ThirtyTwoBit = 5,
};

// "Varint", "SixtyFourBit", ... as failure texts name them.
std::string_view wire_type_name(WireType type);

// ---------------------------------------------------------------------------
// Writing.

constexpr std::size_t varint_size(std::uint64_t value) {
  // 1 + floor(bit_width / 7), with 0 taking one byte.
  return 1 + static_cast<std::size_t>((std::bit_width(value | 1) - 1) / 7);
}

constexpr std::uint32_t make_key(std::uint32_t field, WireType type) {
  return (field << 3) | static_cast<std::uint32_t>(type);
}

constexpr std::size_t key_size(std::uint32_t field) { return varint_size(make_key(field, WireType::Varint)); }

// Size of a length-delimited field: key, length varint and payload.
constexpr std::size_t length_delimited_size(std::uint32_t field, std::size_t payload) {
  return key_size(field) + varint_size(payload) + payload;
}

inline void put_varint(std::string& out, std::uint64_t value) {
  char bytes[10];
  std::size_t n = 0;
  while (value >= 0x80) {
    bytes[n++] = static_cast<char>(static_cast<std::uint8_t>(value) | 0x80);
    value >>= 7;
  }
  bytes[n++] = static_cast<char>(value);
  out.append(bytes, n);
}

inline void put_key(std::string& out, std::uint32_t field, WireType type) { put_varint(out, make_key(field, type)); }

inline void put_fixed64(std::string& out, std::uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  out.append(bytes, 8);
}

inline void put_fixed32(std::string& out, std::uint32_t value) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  out.append(bytes, 4);
}

inline void put_double(std::string& out, double value) { put_fixed64(out, std::bit_cast<std::uint64_t>(value)); }

// Key, length and bytes: a string, bytes, or an already encoded message.
inline void put_length_delimited(std::string& out, std::uint32_t field, std::string_view payload) {
  put_key(out, field, WireType::LengthDelimited);
  put_varint(out, payload.size());
  out.append(payload.data(), payload.size());
}

// Fields with their key, for callers that build messages field by field.
inline void put_varint_field(std::string& out, std::uint32_t field, std::uint64_t value) {
  put_key(out, field, WireType::Varint);
  put_varint(out, value);
}
inline void put_fixed64_field(std::string& out, std::uint32_t field, std::uint64_t value) {
  put_key(out, field, WireType::SixtyFourBit);
  put_fixed64(out, value);
}
inline void put_fixed32_field(std::string& out, std::uint32_t field, std::uint32_t value) {
  put_key(out, field, WireType::ThirtyTwoBit);
  put_fixed32(out, value);
}
inline void put_double_field(std::string& out, std::uint32_t field, double value) {
  put_key(out, field, WireType::SixtyFourBit);
  put_double(out, value);
}

// A nested message whose size is not known in advance: begin_nested writes
// the key and returns a mark; the caller appends the content; end_nested
// inserts the length in front of it.
inline std::size_t begin_nested(std::string& out, std::uint32_t field) {
  put_key(out, field, WireType::LengthDelimited);
  return out.size();
}

inline void end_nested(std::string& out, std::size_t mark) {
  const std::size_t length = out.size() - mark;
  char bytes[10];
  std::size_t n = 0;
  std::uint64_t v = length;
  while (v >= 0x80) {
    bytes[n++] = static_cast<char>(static_cast<std::uint8_t>(v) | 0x80);
    v >>= 7;
  }
  bytes[n++] = static_cast<char>(v);
  out.insert(mark, bytes, n);
}

// ---------------------------------------------------------------------------
// Reading.

enum class ReadError : std::uint8_t {
  None = 0,
  InvalidVarint,    // "invalid varint"
  BufferUnderflow,  // "buffer underflow"
};

// A cursor over one received message. Every read is checked against the end
// of the whole input; callers that read a nested range keep its limit and
// compare the position with it themselves.
class Reader {
 public:
  Reader(const std::uint8_t* begin, const std::uint8_t* end) : pos_(begin), end_(end) {}

  const std::uint8_t* position() const { return pos_; }
  const std::uint8_t* end() const { return end_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }
  bool at_end() const { return pos_ >= end_; }

  // Up to ten bytes; a tenth byte above 1, or a varint cut off by the end of
  // the input, is invalid.
  ReadError read_varint(std::uint64_t& value) {
    if (pos_ < end_ && *pos_ < 0x80) {
      value = *pos_++;
      return ReadError::None;
    }
    return read_varint_slow(value);
  }

  ReadError read_fixed64(std::uint64_t& value) {
    if (remaining() < 8) return ReadError::BufferUnderflow;
    std::uint64_t v;
    std::memcpy(&v, pos_, 8);
    if constexpr (std::endian::native == std::endian::big) v = byteswap64(v);
    value = v;
    pos_ += 8;
    return ReadError::None;
  }

  // A length varint that must not exceed the remaining input.
  ReadError read_length(std::size_t& length) {
    std::uint64_t v;
    if (auto e = read_varint(v); e != ReadError::None) return e;
    if (v > remaining()) return ReadError::BufferUnderflow;
    length = static_cast<std::size_t>(v);
    return ReadError::None;
  }

  // Advances without a check; the caller has checked the length.
  void advance(std::size_t n) { pos_ += n; }

 private:
  static constexpr std::uint64_t byteswap64(std::uint64_t v) {
    v = ((v & 0x00ff00ff00ff00ffULL) << 8) | ((v >> 8) & 0x00ff00ff00ff00ffULL);
    v = ((v & 0x0000ffff0000ffffULL) << 16) | ((v >> 16) & 0x0000ffff0000ffffULL);
    return (v << 32) | (v >> 32);
  }

  ReadError read_varint_slow(std::uint64_t& value) {
    std::uint64_t result = 0;
    const std::uint8_t* p = pos_;
    for (int i = 0; i < 10; ++i) {
      if (p >= end_) return ReadError::InvalidVarint;
      const std::uint8_t byte = *p++;
      if (i == 9 && byte > 1) return ReadError::InvalidVarint;
      result |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
      if (byte < 0x80) {
        value = result;
        pos_ = p;
        return ReadError::None;
      }
    }
    return ReadError::InvalidVarint;
  }

  const std::uint8_t* pos_;
  const std::uint8_t* end_;
};

}  // namespace zud::proto::wire
