// Bytes written as hex text and read back, for tests.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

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

// Bytes -> "0a02fffe" in lower case, or with a separator between the bytes:
// hex(bytes, " ") -> "0a 02 ff fe".
inline std::string hex(std::string_view bytes, std::string_view separator = {}) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out.append(separator);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace zud::testing
