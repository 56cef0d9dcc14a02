/*
 * Builds a decode failure's status text: a fixed prefix, one "message.field: " segment per path
 * entry in stored order, then the error text.
 */
#include "zud/proto/decode.hpp"

namespace zud::proto {

std::string MessageDecodeError::status_message() const {
  std::string out = "failed to decode Protobuf message: ";
  for (const auto& entry : path) {
    out.append(entry.message);
    out.push_back('.');
    out.append(entry.field);
    out.append(": ");
  }
  out.append(text);
  return out;
}

}  // namespace zud::proto
