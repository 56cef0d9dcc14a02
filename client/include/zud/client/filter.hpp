// The filter tree a caller selects boreholes with. The client does not
// evaluate it: it reads the tree from the caller's JSON and writes it back
// as compact JSON text for the service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zud/json/buffer.hpp"
#include "zud/json/reader.hpp"

namespace zud::client {

// "=", "!=", ">", ">=", "<", "<="
enum class ComparisonOperator : std::uint8_t { Equal, NotEqual, Greater, GreaterOrEqual, Less, LessOrEqual };
// "contains", "equals"
enum class SearchOperator : std::uint8_t { Contains, Equals };
// "stratigraphy", "lithography"
enum class Classification : std::uint8_t { Stratigraphy, Lithography };

struct Filter;

namespace filter {
// The JSON key of `op` is "operator".
struct Length {
  double value = 0;
  ComparisonOperator op = ComparisonOperator::Equal;
  bool operator==(const Length&) const = default;
};
struct Layer {
  std::string search;
  Classification classification = Classification::Stratigraphy;
  SearchOperator op = SearchOperator::Contains;
  std::string lang_id;
  bool operator==(const Layer&) const = default;
};
struct Borehole {
  std::string search;
  SearchOperator op = SearchOperator::Contains;
  std::string lang_id;
  bool operator==(const Borehole&) const = default;
};
struct And {
  std::vector<Filter> filters;
  bool operator==(const And&) const;
};
struct Or {
  std::vector<Filter> filters;
  bool operator==(const Or&) const;
};
}  // namespace filter

// Tagged by "type": "Length", "Layer", "Borehole", "And", "Or" (in this
// order, which is also the index a child may be tagged with).
struct Filter {
  std::variant<filter::Length, filter::Layer, filter::Borehole, filter::And, filter::Or> node;
  bool operator==(const Filter&) const;
};

// Reads one filter tree (object or array form) at the reader's position.
// Every level of the tree counts against the reader's nesting limit.
bool read_filter_json(json::Reader& r, Filter& out);
// As read_filter_json, but the literal null gives no filter.
bool read_optional_filter_json(json::Reader& r, std::optional<Filter>& out);
// A whole text holding one filter tree; nothing when it cannot be read.
std::optional<Filter> read_filter_text(std::string_view text);

// Appends the compact JSON text of the tree: "type" first, then the fields
// in declaration order. Only appends, so it cannot fail.
void write_filter_json(const Filter& filter, json::Buffer& out);

}  // namespace zud::client
