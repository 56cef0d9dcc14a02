// Request encoders (proto3, fields in tag order, one-byte keys).
#include "zud/proto/encode.hpp"

#include "zud/proto/wire.hpp"

namespace zud::proto {
namespace {

using wire::length_delimited_size;
using wire::put_length_delimited;
using wire::WireType;

// Singular string: left out when empty.
inline std::size_t string_size(std::uint32_t field, const std::string& s) {
  // Returns 0 for an empty string so the size agrees with put_string, which writes nothing then; a
  // proto3 reader treats a missing string as empty.
  return s.empty() ? 0 : length_delimited_size(field, s.size());
}
inline void put_string(std::string& out, std::uint32_t field, const std::string& s) {
  if (!s.empty()) put_length_delimited(out, field, s);
}

// Optional string: written whenever present.
inline std::size_t optional_string_size(std::uint32_t field, const std::optional<std::string>& s) {
  // An engaged but empty optional is still counted as a key plus a zero length, so the reader can
  // tell "absent" from "empty", a difference the plain string helpers lose.
  return s ? length_delimited_size(field, s->size()) : 0;
}
inline void put_optional_string(std::string& out, std::uint32_t field, const std::optional<std::string>& s) {
  if (s) put_length_delimited(out, field, *s);
}

// Repeated string: every element, empty ones included.
inline std::size_t strings_size(std::uint32_t field, const std::vector<std::string>& list) {
  std::size_t n = 0;
  // Each element gets its own key and length prefix, so an empty element still adds bytes, and the
  // list's order is kept on the wire.
  for (const auto& s : list) n += length_delimited_size(field, s.size());
  return n;
}
inline void put_strings(std::string& out, std::uint32_t field, const std::vector<std::string>& list) {
  for (const auto& s : list) put_length_delimited(out, field, s);
}

// Bool: written only when true.
inline std::size_t bool_size(std::uint32_t field, bool b) { return b ? wire::key_size(field) + 1 : 0; }
// Writes a varint-typed key, then the single byte 0x01; this is why bool_size adds exactly 1 to
// the key size, so with a one-byte key a true flag costs 2 bytes.
inline void put_bool(std::string& out, std::uint32_t field, bool b) {
  if (b) {
    wire::put_key(out, field, WireType::Varint);
    out.push_back('\x01');
  }
}

// Double: written when unequal to 0.0 (so -0.0 is not written, NaN is).
inline std::size_t double_size(std::uint32_t field, double d) { return d != 0.0 ? wire::key_size(field) + 8 : 0; }
// double_size assumes put_double_field writes the key plus 8 bytes; with a one-byte key a nonzero
// double adds 9 bytes.
inline void put_double(std::string& out, std::uint32_t field, double d) {
  if (d != 0.0) wire::put_double_field(out, field, d);
}

// The size must be the exact byte count of the body written straight after, because a reader uses
// it to find where the nested message ends; each caller passes the result of the matching *_size
// function.
inline void put_nested_header(std::string& out, std::uint32_t field, std::size_t size) {
  wire::put_key(out, field, WireType::LengthDelimited);
  wire::put_varint(out, size);
}

// A point with both coordinates 0.0 has size 0, yet put_point2 still writes its key and a zero
// length, so each line_string vertex keeps its place in the repeated field.
std::size_t point2_size(const Point2& p) { return double_size(1, p.x) + double_size(2, p.y); }
void put_point2(std::string& out, std::uint32_t field, const Point2& p) {
  put_nested_header(out, field, point2_size(p));
  put_double(out, 1, p.x);
  put_double(out, 2, p.y);
}

// Same pattern as Point2: the header is always written and only nonempty strings go inside, so a
// LogValue with both strings empty encodes as a key plus a zero length.
std::size_t log_value_size(const LogValue& v) { return string_size(1, v.borehole_id) + string_size(2, v.log_name); }
void put_log_value(std::string& out, std::uint32_t field, const LogValue& v) {
  put_nested_header(out, field, log_value_size(v));
  put_string(out, 1, v.borehole_id);
  put_string(out, 2, v.log_name);
}

// Must count exactly the fields put_all_export writes; if one is changed without the other, the
// length prefix no longer matches the bytes that follow.
std::size_t all_export_size(const RequestedBoreholeAllExport& e) {
  return string_size(1, e.borehole_id) + bool_size(2, e.download_original) + strings_size(3, e.include_logs);
}
void put_all_export(std::string& out, std::uint32_t field, const RequestedBoreholeAllExport& e) {
  put_nested_header(out, field, all_export_size(e));
  put_string(out, 1, e.borehole_id);
  put_bool(out, 2, e.download_original);
  put_strings(out, 3, e.include_logs);
}

// The three flags take one byte each beyond their keys only when true, so a record with just a
// borehole_id sizes to that one string field.
std::size_t las_export_size(const RequestedBoreholeLasExport& e) {
  return string_size(1, e.borehole_id) + bool_size(2, e.download_original) + bool_size(3, e.include_strat) +
         bool_size(4, e.include_litho) + strings_size(5, e.include_logs);
}
void put_las_export(std::string& out, std::uint32_t field, const RequestedBoreholeLasExport& e) {
  put_nested_header(out, field, las_export_size(e));
  put_string(out, 1, e.borehole_id);
  put_bool(out, 2, e.download_original);
  put_bool(out, 3, e.include_strat);
  put_bool(out, 4, e.include_litho);
  put_strings(out, 5, e.include_logs);
}

// web_user is optional, so an empty but present value is counted, while an empty kiv_user is left
// out.
std::size_t credentials_size(const Credentials& c) {
  return string_size(1, c.kiv_user) + strings_size(2, c.kiv_groups) + optional_string_size(3, c.web_user);
}

// Counts the key and length prefix around the body, matching encode_credentials, which writes its
// header unconditionally; credentials with every field empty still take space.
inline std::size_t credentials_field_size(std::uint32_t field, const Credentials& c) {
  return length_delimited_size(field, credentials_size(c));
}

// Layout: 1 string; 2 Credentials.
std::size_t string_credentials_size(const std::string& s, const Credentials& c) {
  // Shared by the requests laid out as one string at tag 1 and credentials at tag 2; an empty
  // string is dropped, but the credentials field is always present.
  return string_size(1, s) + credentials_field_size(2, c);
}
void put_string_credentials(std::string& out, const std::string& s, const Credentials& c) {
  put_string(out, 1, s);
  // encode_credentials takes the output string last, unlike the put_ helpers in this file.
  encode_credentials(2, c, out);
}

// Layout: 1 repeated string; 2 Credentials.
std::size_t strings_credentials_size(const std::vector<std::string>& list, const Credentials& c) {
  return strings_size(1, list) + credentials_field_size(2, c);
}
void put_strings_credentials(std::string& out, const std::vector<std::string>& list, const Credentials& c) {
  put_strings(out, 1, list);
  encode_credentials(2, c, out);
}

// Layout: 1 repeated string; 2 string; 3 Credentials.
std::size_t strings_string_credentials_size(const std::vector<std::string>& list, const std::string& s,
                                            const Credentials& c) {
  // Used by the path and translation requests; the list goes first, so a change in tag order here
  // changes all three request encodings.
  return strings_size(1, list) + string_size(2, s) + credentials_field_size(3, c);
}
void put_strings_string_credentials(std::string& out, const std::vector<std::string>& list, const std::string& s,
                                    const Credentials& c) {
  put_strings(out, 1, list);
  put_string(out, 2, s);
  encode_credentials(3, c, out);
}

}  // namespace

// Recomputes credentials_size for the header, then writes the body fields in tag order 1 to 3; it
// appends to out, so whatever is already there stays in front.
void encode_credentials(std::uint32_t field, const Credentials& c, std::string& out) {
  put_nested_header(out, field, credentials_size(c));
  put_string(out, 1, c.kiv_user);
  put_strings(out, 2, c.kiv_groups);
  put_optional_string(out, 3, c.web_user);
}

// A request with no fields encodes to zero bytes, and encode leaves out unchanged.
std::size_t encoded_size(const EmptyRequest&) { return 0; }
void encode(const EmptyRequest&, std::string&) {}

// Each encoded_size must equal the number of bytes the matching encode appends to out; encode
// never clears out first.
std::size_t encoded_size(const ListBoreholesRequest& m) { return string_credentials_size(m.srs, m.credentials); }
void encode(const ListBoreholesRequest& m, std::string& out) { put_string_credentials(out, m.srs, m.credentials); }

std::size_t encoded_size(const ListLayersRequest& m) { return string_credentials_size(m.id, m.credentials); }
void encode(const ListLayersRequest& m, std::string& out) { put_string_credentials(out, m.id, m.credentials); }

std::size_t encoded_size(const ListBoreholesByFilterRequest& m) {
  return string_credentials_size(m.filters, m.credentials);
}
void encode(const ListBoreholesByFilterRequest& m, std::string& out) {
  put_string_credentials(out, m.filters, m.credentials);
}

// Unlike ListBoreholesByFilterRequest, filters here is optional: a present empty string is still
// written, while an absent one is left out.
std::size_t encoded_size(const GetBoreholeCountRequest& m) {
  return optional_string_size(1, m.filters) + credentials_field_size(2, m.credentials);
}
void encode(const GetBoreholeCountRequest& m, std::string& out) {
  put_optional_string(out, 1, m.filters);
  encode_credentials(2, m.credentials, out);
}

std::size_t encoded_size(const ListBoreholesOnLineStringRequest& m) {
  std::size_t n = 0;
  // Each vertex is its own length-delimited entry under tag 1, sized from its nested body; an
  // empty line_string contributes nothing.
  for (const auto& p : m.line_string) n += length_delimited_size(1, point2_size(p));
  return n + string_size(2, m.srs) + double_size(3, m.projection_distance) + optional_string_size(4, m.filters) +
         credentials_field_size(5, m.credentials);
}
void encode(const ListBoreholesOnLineStringRequest& m, std::string& out) {
  for (const auto& p : m.line_string) put_point2(out, 1, p);
  put_string(out, 2, m.srs);
  // A projection_distance equal to 0.0 is left out, and a proto3 reader then sees the default 0.0.
  put_double(out, 3, m.projection_distance);
  put_optional_string(out, 4, m.filters);
  encode_credentials(5, m.credentials, out);
}

std::size_t encoded_size(const GetBoreholeMetadataRequest& m) {
  return strings_credentials_size(m.borehole_ids, m.credentials);
}
void encode(const GetBoreholeMetadataRequest& m, std::string& out) {
  put_strings_credentials(out, m.borehole_ids, m.credentials);
}

std::size_t encoded_size(const ListLogsForBoreholesRequest& m) {
  return strings_credentials_size(m.ids, m.credentials);
}
void encode(const ListLogsForBoreholesRequest& m, std::string& out) {
  put_strings_credentials(out, m.ids, m.credentials);
}

// The bool at tag 3 sits between the string and the credentials, so this request can't use the
// shared layout helpers.
std::size_t encoded_size(const ListBoreholesWithLayersRequest& m) {
  return strings_size(1, m.ids) + string_size(2, m.srs) + bool_size(3, m.vertical_depth_from_directional_data) +
         credentials_field_size(4, m.credentials);
}
void encode(const ListBoreholesWithLayersRequest& m, std::string& out) {
  put_strings(out, 1, m.ids);
  put_string(out, 2, m.srs);
  put_bool(out, 3, m.vertical_depth_from_directional_data);
  encode_credentials(4, m.credentials, out);
}

std::size_t encoded_size(const ListBoreholesWithLayersWithPathRequest& m) {
  return strings_string_credentials_size(m.ids, m.srs, m.credentials);
}
void encode(const ListBoreholesWithLayersWithPathRequest& m, std::string& out) {
  put_strings_string_credentials(out, m.ids, m.srs, m.credentials);
}

// The shared helper writes borehole_ids at tag 1, language_id at tag 2 and credentials at tag 3;
// GetLayerTranslationRequest uses the same layout with layer_ids.
std::size_t encoded_size(const GetBoreholeTranslationRequest& m) {
  return strings_string_credentials_size(m.borehole_ids, m.language_id, m.credentials);
}
void encode(const GetBoreholeTranslationRequest& m, std::string& out) {
  put_strings_string_credentials(out, m.borehole_ids, m.language_id, m.credentials);
}

std::size_t encoded_size(const GetLayerTranslationRequest& m) {
  return strings_string_credentials_size(m.layer_ids, m.language_id, m.credentials);
}
void encode(const GetLayerTranslationRequest& m, std::string& out) {
  put_strings_string_credentials(out, m.layer_ids, m.language_id, m.credentials);
}

std::size_t encoded_size(const ListLayersWithPathRequest& m) {
  return string_size(1, m.id) + string_size(2, m.srs) + credentials_field_size(3, m.credentials);
}
void encode(const ListLayersWithPathRequest& m, std::string& out) {
  put_string(out, 1, m.id);
  put_string(out, 2, m.srs);
  encode_credentials(3, m.credentials, out);
}

std::size_t encoded_size(const GetLogValuesForBoreholesRequest& m) {
  std::size_t n = 0;
  // Each LogValue is sized as a nested entry under tag 1, with a header even when both of its
  // strings are empty.
  for (const auto& v : m.values) n += length_delimited_size(1, log_value_size(v));
  return n + credentials_field_size(2, m.credentials);
}
void encode(const GetLogValuesForBoreholesRequest& m, std::string& out) {
  for (const auto& v : m.values) put_log_value(out, 1, v);
  encode_credentials(2, m.credentials, out);
}

// The stratigraphy and lithology requests carry only a language_id and no credentials, so an empty
// language_id encodes to zero bytes.
std::size_t encoded_size(const GetStratigraphyDataRequest& m) { return string_size(1, m.language_id); }
void encode(const GetStratigraphyDataRequest& m, std::string& out) { put_string(out, 1, m.language_id); }

std::size_t encoded_size(const GetLithologyDataRequest& m) { return string_size(1, m.language_id); }
void encode(const GetLithologyDataRequest& m, std::string& out) { put_string(out, 1, m.language_id); }

std::size_t encoded_size(const ExportAllRequest& m) {
  std::size_t n = 0;
  // Credentials sit at tag 2, between the repeated entries and the optional language_id, and
  // encode writes the tags in ascending order to match.
  for (const auto& e : m.requested_data) n += length_delimited_size(1, all_export_size(e));
  return n + credentials_field_size(2, m.credentials) + optional_string_size(3, m.language_id) +
         double_size(4, m.default_step);
}
void encode(const ExportAllRequest& m, std::string& out) {
  for (const auto& e : m.requested_data) put_all_export(out, 1, e);
  encode_credentials(2, m.credentials, out);
  put_optional_string(out, 3, m.language_id);
  put_double(out, 4, m.default_step);
}

std::size_t encoded_size(const ExportCsvRequest& m) {
  return strings_size(1, m.borehole_ids) + credentials_field_size(2, m.credentials) +
         optional_string_size(3, m.language_id);
}
void encode(const ExportCsvRequest& m, std::string& out) {
  put_strings(out, 1, m.borehole_ids);
  encode_credentials(2, m.credentials, out);
  put_optional_string(out, 3, m.language_id);
}

std::size_t encoded_size(const ExportLasRequest& m) {
  std::size_t n = 0;
  // Same layout as ExportAllRequest, except that each entry is the LAS record with its extra
  // include flags and log list at tag 5.
  for (const auto& e : m.requested_data) n += length_delimited_size(1, las_export_size(e));
  return n + credentials_field_size(2, m.credentials) + optional_string_size(3, m.language_id) +
         double_size(4, m.default_step);
}
void encode(const ExportLasRequest& m, std::string& out) {
  for (const auto& e : m.requested_data) put_las_export(out, 1, e);
  encode_credentials(2, m.credentials, out);
  put_optional_string(out, 3, m.language_id);
  put_double(out, 4, m.default_step);
}

}  // namespace zud::proto
