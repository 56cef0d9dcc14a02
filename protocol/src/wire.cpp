/*
 * Maps each protocol wire type to a fixed display name, which is the enumerator's own spelling.
 */
#include "zud/proto/wire.hpp"

namespace zud::proto::wire {

std::string_view wire_type_name(WireType type) {
  switch (type) {
    case WireType::Varint: return "Varint";
    case WireType::SixtyFourBit: return "SixtyFourBit";
    case WireType::LengthDelimited: return "LengthDelimited";
    case WireType::StartGroup: return "StartGroup";
    case WireType::EndGroup: return "EndGroup";
    case WireType::ThirtyTwoBit: return "ThirtyTwoBit";
  }
  // Reached only when the value matches none of the six enumerators listed in the switch.
  return "?";
}

}  // namespace zud::proto::wire
