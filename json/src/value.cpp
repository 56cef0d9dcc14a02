/*
 * Builds a Value tree by recursing through the reader, one call per nested value, so the kMaxDepth
 * checks in begin_object and begin_array bound the recursion.
 */
#include "zud/json/value.hpp"

namespace zud::json {

bool read_value(Reader& r, Value& out) {
  const auto kind = r.peek();
  if (!kind) return false;
  out.kind = *kind;
  switch (*kind) {
    case Kind::Object: {
      if (!r.begin_object()) return false;
      std::string key;
      while (r.next_member(key)) {
        // The member is appended first so that its value is parsed in place.
        out.members.emplace_back(std::move(key), Value{});
        if (!read_value(r, out.members.back().second)) return false;
        key = std::string();
      }
      // next_member returns false both at '}' and on error; failed() tells which.
      return !r.failed();
    }
    case Kind::Array:
      if (!r.begin_array()) return false;
      while (r.next_element()) {
        out.items.emplace_back();
        if (!read_value(r, out.items.back())) return false;
      }
      return !r.failed();
    case Kind::String: return r.read_string(out.text);
    case Kind::Number: {
      std::string_view literal;
      if (!r.read_number_literal(literal)) return false;
      // The number is kept as its literal, so no digits are lost; value_to_double converts it
      // later.
      out.text.assign(literal);
      return true;
    }
    case Kind::Bool: return r.read_bool(out.boolean);
    case Kind::Null: return r.read_null();
  }
  return false;
}

bool value_to_double(const Value& v, double& out) noexcept {
  return v.kind == Kind::Number && number_from_literal(v.text, out);
}

}  // namespace zud::json
