// Declarative record readers.
//
// A record states its fields once, in declaration order, by a constexpr
// function found by argument-dependent lookup:
//
//   struct Point2 { double x = 0; double y = 0; };
//   constexpr auto json_fields(std::type_identity<Point2>) {
//     return std::tuple{json::field("x", &Point2::x), json::field("y", &Point2::y)};
//   }
//
// (or, for a type of another component, by specialising RecordFields<T>
// with a `static constexpr auto fields`), and read_record() then accepts
// both forms:
// - an object: keys compared exactly after unescaping, unknown keys skipped
//   (their values only grammar-checked), a repeated field a failure, every
//   required field present; missing defaulted fields keep the value the
//   record's member initialiser gives them, missing optional ones stay empty;
// - an array: the fields in declaration order; elements may be left out at
//   the end only for fields with a default (or optional, default nothing);
//   surplus elements are a failure.
// Field values: std::string takes a string, double any number, bool true or
// false, std::vector<T> an array of T, std::optional<T> null or a T, a record
// either form; a field may also name its own reader.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "zud/json/reader.hpp"

namespace zud::json {

enum class Presence : std::uint8_t {
  Required,                // must be present; null is not accepted
  Default,                 // may be left out (then the member's initial value); null is not accepted
  Optional,                // may be left out or null in an object; the array element must be there
  OptionalDefaultNothing,  // as Optional, and the array element may be left out at the end
};

struct DefaultRead;

template <class Record, class Member, class Read = DefaultRead>
struct FieldSpec {
  std::string_view name;
  Member Record::*member;
  Presence presence;
  Read read;
};

template <class T>
struct RecordFields {};

template <class T>
concept HasRecordFieldsTrait = requires { RecordFields<T>::fields; };

// The record's field list, as RecordFields<T> or its json_fields() gives it.
template <class T>
concept JsonRecord = HasRecordFieldsTrait<T> || requires { json_fields(std::type_identity<T>{}); };

bool read_field_value(Reader& r, std::string& out);
bool read_field_value(Reader& r, double& out);
bool read_field_value(Reader& r, bool& out);
template <class T>
bool read_field_value(Reader& r, std::vector<T>& out);
template <class T>
bool read_field_value(Reader& r, std::optional<T>& out);
template <JsonRecord T>
bool read_field_value(Reader& r, T& out);

struct DefaultRead {
  template <class T>
  bool operator()(Reader& r, T& out) const {
    return read_field_value(r, out);
  }
};

template <class Record, class Member>
constexpr FieldSpec<Record, Member> field(std::string_view name, Member Record::*member,
                                          Presence presence = Presence::Required) {
  return {name, member, presence, DefaultRead{}};
}

// A field read by its own reader, `bool read(Reader&, Member&)`.
template <class Record, class Member, class Read>
constexpr FieldSpec<Record, Member, Read> field(std::string_view name, Member Record::*member, Presence presence,
                                                Read read) {
  return {name, member, presence, read};
}

template <class T>
constexpr auto get_record_fields() {
  if constexpr (HasRecordFieldsTrait<T>)
    return RecordFields<T>::fields;
  else
    return json_fields(std::type_identity<T>{});
}

template <class T>
inline constexpr auto record_fields = get_record_fields<T>();

namespace detail {

constexpr bool may_be_left_out_of_array(Presence p) {
  return p == Presence::Default || p == Presence::OptionalDefaultNothing;
}

template <class T, std::size_t I>
bool read_field(Reader& r, T& out) {
  const auto& f = std::get<I>(record_fields<T>);
  return f.read(r, out.*(f.member));
}

template <class T, std::size_t... I>
bool read_object(Reader& r, T& out, std::index_sequence<I...>) {
  constexpr std::size_t n = sizeof...(I);
  constexpr auto& fields = record_fields<T>;
  if (!r.begin_object()) return false;
  std::bitset<n> seen;
  std::string key;
  while (r.next_member(key)) {
    std::size_t index = n;
    static_cast<void>(((std::get<I>(fields).name == key ? (index = I, true) : false) || ...));
    if (index == n) {
      if (!r.skip_value()) return false;
      continue;
    }
    if (seen[index]) return r.fail("repeated field");
    seen.set(index);
    bool ok = true;
    ((index == I ? (ok = read_field<T, I>(r, out)) : false), ...);
    if (!ok) return false;
  }
  if (r.failed()) return false;
  const bool complete = ((seen[I] || std::get<I>(fields).presence != Presence::Required) && ...);
  return complete || r.fail("missing field");
}

template <class T, std::size_t... I>
bool read_array(Reader& r, T& out, std::index_sequence<I...>) {
  constexpr auto& fields = record_fields<T>;
  if (!r.begin_array()) return false;
  bool closed = false;
  auto step = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
    if (!closed) {
      if (r.next_element()) return read_field<T, K>(r, out);
      if (r.failed()) return false;
      closed = true;
    }
    return detail::may_be_left_out_of_array(std::get<K>(fields).presence) || r.fail("missing array element");
  };
  if (!(step(std::integral_constant<std::size_t, I>{}) && ...)) return false;
  if (!closed) {
    if (r.next_element()) return r.fail("surplus array element");
    if (r.failed()) return false;
  }
  return true;
}

}  // namespace detail

// Reads one record, in object or array form, into `out` (which should hold
// the record's defaults, as a value-initialised record does).
template <JsonRecord T>
bool read_record(Reader& r, T& out) {
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(record_fields<T>)>>;
  const auto kind = r.peek();
  if (kind == Kind::Object) return detail::read_object(r, out, std::make_index_sequence<n>{});
  if (kind == Kind::Array) return detail::read_array(r, out, std::make_index_sequence<n>{});
  return r.fail("expected an object or an array");
}

// Reads a whole text as one record; nothing but whitespace may surround it.
template <JsonRecord T>
std::optional<T> read_record_text(std::string_view text) {
  T out{};
  Reader r(text);
  if (!read_record(r, out) || !r.finish()) return std::nullopt;
  return out;
}

template <class T>
bool read_field_value(Reader& r, std::vector<T>& out) {
  if (!r.begin_array()) return false;
  out.clear();
  while (r.next_element()) {
    out.emplace_back();
    if (!read_field_value(r, out.back())) return false;
  }
  return !r.failed();
}

template <class T>
bool read_field_value(Reader& r, std::optional<T>& out) {
  if (r.try_read_null()) {
    out.reset();
    return true;
  }
  if (r.failed()) return false;
  out.emplace();
  return read_field_value(r, *out);
}

template <JsonRecord T>
bool read_field_value(Reader& r, T& out) {
  return read_record(r, out);
}

}  // namespace zud::json
