/*
 * Reads and writes a filter tree as JSON. Reading parses the whole value first; from_value then
 * finds the tag (the "type" member of an object, or the first item of an array), gathers that
 * alternative's fields by name or by position, and build turns them into the matching alternative,
 * recursing through read_children for And and Or. Writing goes the other way and always emits the
 * object form with "type" first. The text tables are indexed by enum value and by variant index,
 * so their order has to follow those declarations.
 */
#include <array>
#include <charconv>

#include "zud/client/filter.hpp"
#include "zud/json/value.hpp"
#include "zud/json/writer.hpp"

namespace zud::client {

namespace filter {
// Vector equality compares sizes, then each child in order through Filter::operator==, so nested
// trees compare recursively.
bool And::operator==(const And& other) const { return filters == other.filters; }
bool Or::operator==(const Or& other) const { return filters == other.filters; }
}  // namespace filter

// Variant equality holds only when both hold the same alternative and those alternatives compare
// equal.
bool Filter::operator==(const Filter& other) const { return node == other.node; }

namespace {

using json::Kind;
using json::Reader;
using json::Value;

// Position i is the text of the enumerator with value i, both for writing and for read_enum's cast
// back; for example "<" is at index 4.
constexpr std::array<std::string_view, 6> kComparison = {"=", "!=", ">", ">=", "<", "<="};
constexpr std::array<std::string_view, 2> kSearch = {"contains", "equals"};
constexpr std::array<std::string_view, 2> kClassification = {"stratigraphy", "lithography"};

std::string_view comparison_operator_text(ComparisonOperator op) { return kComparison[static_cast<std::size_t>(op)]; }
std::string_view search_operator_text(SearchOperator op) { return kSearch[static_cast<std::size_t>(op)]; }
std::string_view classification_text(Classification c) { return kClassification[static_cast<std::size_t>(c)]; }

// Index is the variant alternative index: build creates alternative `tag`, and write_filter looks
// up the text with node.index().
constexpr std::array<std::string_view, 5> kTags = {"Length", "Layer", "Borehole", "And", "Or"};

// Field names of each alternative, in declaration order.
constexpr std::array<std::array<std::string_view, 4>, 5> kFieldNames = {{
    {"value", "operator"},
    {"search", "classification", "operator", "lang_id"},
    {"search", "operator", "lang_id"},
    {"filters"},
    {"filters"},
}};
// Used entries in each kFieldNames row; the remaining slots are empty views, so every loop stops
// at this count. For example, Borehole uses 3 of the 4 slots.
constexpr std::array<std::size_t, 5> kFieldCount = {2, 4, 3, 1, 1};

// Linear search returning the first match, or -1 when the text is absent.
template <std::size_t N>
int index_of(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == text) return static_cast<int>(i);
  return -1;
}

// A tag: one of the five texts; inside a `filters` list also the index 0..4
// written as a plain non-negative integer.
bool read_tag(Reader& r, const Value& v, bool child, std::size_t& out) {
  if (v.kind == Kind::String) {
    const int i = index_of(kTags, v.text);
    if (i < 0) return r.fail("unknown filter type");
    out = static_cast<std::size_t>(i);
    return true;
  }
  // Only inside a `filters` list (child is true); a top-level number falls through to the failure
  // below.
  if (v.kind == Kind::Number && child) {
    const std::string_view t = v.text;
    // Rejects sign, fraction and exponent before from_chars: "-1" and "3.0" fail here, while "7"
    // passes this check and fails the range test below.
    if (t.find_first_not_of("0123456789") != std::string_view::npos) return r.fail("filter index not an integer");
    unsigned index = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), index);
    if (res.ec != std::errc{} || index >= kTags.size()) return r.fail("filter index out of range");
    out = index;
    return true;
  }
  return r.fail("filter type not a string");
}

template <class E, std::size_t N>
bool read_enum(Reader& r, const Value& v, const std::array<std::string_view, N>& names, E& out) {
  // Accepts "x", {"x": null} or {"x": {}}; any other shape, or an object with more than one
  // member, fails.
  std::string_view text;
  if (v.kind == Kind::String) {
    text = v.text;
  } else if (v.kind == Kind::Object && v.members.size() == 1) {
    const Value& inner = v.members.front().second;
    const bool unit = inner.kind == Kind::Null || (inner.kind == Kind::Object && inner.members.empty());
    if (!unit) return r.fail("enumeration object with a value");
    text = v.members.front().first;
  } else {
    return r.fail("enumeration of the wrong kind");
  }
  const int i = index_of(names, text);
  if (i < 0) return r.fail("unknown enumeration value");
  out = static_cast<E>(i);
  return true;
}

bool read_text(Reader& r, const Value& v, std::string& out) {
  if (v.kind != Kind::String) return r.fail("expected a string");
  out = v.text;
  return true;
}

bool read_number(Reader& r, const Value& v, double& out) {
  if (v.kind != Kind::Number) return r.fail("expected a number");
  // A number that value_to_double cannot convert is reported as out of range.
  if (!json::value_to_double(v, out)) return r.fail("number out of range");
  return true;
}

bool from_value(Reader& r, const Value& v, bool child, Filter& out);

// Children are parsed with child set to true, so a numeric tag is allowed in their arrays or
// objects. On the first failure, `out` keeps only the children read so far.
bool read_children(Reader& r, const Value& v, std::vector<Filter>& out) {
  if (v.kind != Kind::Array) return r.fail("filters not an array");
  out.clear();
  out.reserve(v.items.size());
  for (const Value& item : v.items) {
    out.emplace_back();
    if (!from_value(r, item, true, out.back())) return false;
  }
  return true;
}

// Builds alternative `tag` from its field values in declaration order.
bool build(Reader& r, std::size_t tag, const std::array<const Value*, 4>& f, Filter& out) {
  switch (tag) {
    case 0: {
      filter::Length x;
      if (!read_number(r, *f[0], x.value) || !read_enum(r, *f[1], kComparison, x.op)) return false;
      out.node = std::move(x);
      return true;
    }
    case 1: {
      filter::Layer x;
      if (!read_text(r, *f[0], x.search) || !read_enum(r, *f[1], kClassification, x.classification) ||
          !read_enum(r, *f[2], kSearch, x.op) || !read_text(r, *f[3], x.lang_id))
        return false;
      out.node = std::move(x);
      return true;
    }
    case 2: {
      filter::Borehole x;
      if (!read_text(r, *f[0], x.search) || !read_enum(r, *f[1], kSearch, x.op) || !read_text(r, *f[2], x.lang_id))
        return false;
      out.node = std::move(x);
      return true;
    }
    case 3: {
      filter::And x;
      if (!read_children(r, *f[0], x.filters)) return false;
      out.node = std::move(x);
      return true;
    }
    default: {
      filter::Or x;
      if (!read_children(r, *f[0], x.filters)) return false;
      out.node = std::move(x);
      return true;
    }
  }
}

bool from_value(Reader& r, const Value& v, bool child, Filter& out) {
  // Null-initialised so that repeated and missing fields can be detected.
  std::array<const Value*, 4> fields{};
  std::size_t tag = 0;
  // Object form: members may come in any order, so "type" is located in a first pass because it
  // decides which field names apply. Keys that match none of the names are skipped without error.
  if (v.kind == Kind::Object) {
    const Value* tag_value = nullptr;
    for (const auto& [key, value] : v.members) {
      if (key != "type") continue;
      if (tag_value != nullptr) return r.fail("repeated filter type");
      tag_value = &value;
    }
    if (tag_value == nullptr) return r.fail("missing filter type");
    if (!read_tag(r, *tag_value, child, tag)) return false;
    const auto& names = kFieldNames[tag];
    for (const auto& [key, value] : v.members) {
      for (std::size_t i = 0; i < kFieldCount[tag]; ++i) {
        if (names[i] != key) continue;
        if (fields[i] != nullptr) return r.fail("repeated filter field");
        fields[i] = &value;
      }
    }
    for (std::size_t i = 0; i < kFieldCount[tag]; ++i)
      if (fields[i] == nullptr) return r.fail("missing filter field");
  } else if (v.kind == Kind::Array) {
    if (v.items.empty()) return r.fail("empty filter array");
    if (!read_tag(r, v.items.front(), child, tag)) return false;
    // The subtraction cannot wrap because the empty array was rejected just above.
    if (v.items.size() - 1 != kFieldCount[tag]) return r.fail("wrong number of filter fields");
    for (std::size_t i = 0; i < kFieldCount[tag]; ++i) fields[i] = &v.items[i + 1];
  } else {
    return r.fail("filter not an object or an array");
  }
  return build(r, tag, fields, out);
}

// Every level is written as an object with a string tag, so the output reads back at any depth.
void write_filter(json::Writer& w, const Filter& f) {
  w.begin_object().key("type").string(kTags[f.node.index()]);
  switch (f.node.index()) {
    case 0: {
      const auto& x = std::get<filter::Length>(f.node);
      w.key("value").number(x.value).key("operator").string(comparison_operator_text(x.op));
      break;
    }
    case 1: {
      const auto& x = std::get<filter::Layer>(f.node);
      w.key("search").string(x.search).key("classification").string(classification_text(x.classification));
      w.key("operator").string(search_operator_text(x.op)).key("lang_id").string(x.lang_id);
      break;
    }
    case 2: {
      const auto& x = std::get<filter::Borehole>(f.node);
      w.key("search").string(x.search).key("operator").string(search_operator_text(x.op));
      w.key("lang_id").string(x.lang_id);
      break;
    }
    default: {
      // Tag 3 is And; any other tag reaching here is Or.
      const auto& children =
          f.node.index() == 3 ? std::get<filter::And>(f.node).filters : std::get<filter::Or>(f.node).filters;
      w.key("filters").begin_array();
      for (const Filter& c : children) write_filter(w, c);
      w.end_array();
      break;
    }
  }
  w.end_object();
}

}  // namespace

bool read_filter_json(Reader& r, Filter& out) {
  const auto kind = r.peek();
  if (kind != Kind::Object && kind != Kind::Array) return r.fail("filter not an object or an array");
  // The tag may come last, so the whole tree is parsed first; every level
  // counts against the nesting limit.
  Value v;
  if (!json::read_value(r, v)) return false;
  // child is false, so a numeric tag is rejected at the top level.
  return from_value(r, v, false, out);
}

bool read_optional_filter_json(Reader& r, std::optional<Filter>& out) {
  // A false return can leave the reader failed; that is checked before an object is attempted.
  if (r.try_read_null()) {
    out.reset();
    return true;
  }
  if (r.failed()) return false;
  // The Filter is created before reading, so on failure `out` holds a default or partly read
  // value.
  out.emplace();
  return read_filter_json(r, *out);
}

std::optional<Filter> read_filter_text(std::string_view text) {
  Filter f;
  Reader r(text);
  // Returns nullopt when reading or finish() fails, and the reader's message is dropped.
  if (!read_filter_json(r, f) || !r.finish()) return std::nullopt;
  return f;
}

void write_filter_json(const Filter& filter, json::Buffer& out) {
  json::Writer w(out);
  write_filter(w, filter);
}

}  // namespace zud::client
