// A parsed JSON value kept in memory, for records whose fields can only be
// interpreted once the whole value has been read (tagged records whose tag
// may come last). Every container counts against the reader's nesting limit.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zud/json/reader.hpp"

namespace zud::json {

struct Value {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string's contents, or a number's literal
  std::vector<Value> items;  // array elements
  std::vector<std::pair<std::string, Value>> members;  // object members in input order

  bool operator==(const Value&) const = default;
};

// Parses the next value into `out`.
bool read_value(Reader& r, Value& out);

// The number's literal converted to the nearest double; false for a
// non-number or a literal beyond the double range.
bool value_to_double(const Value& v, double& out) noexcept;

}  // namespace zud::json
