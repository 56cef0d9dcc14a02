/*
 * Writes response records as JSON through json::Writer. Some public writers emit a whole value,
 * and others emit only key/value pairs, so those must be called while the caller has an object
 * open: write_layers_json, write_type_tag_json, write_metadata_value_entries_json,
 * write_litho_rank_json, write_missing_las_exports_json and write_metadata_translation_json. Each
 * metadata value becomes a "type" tag plus a "value" written into the enclosing object. Dates and
 * date-times are formatted digit by digit into a stack ShortText and handed over as a raw quoted
 * string. An absent optional field is either written as null or left out, depending on the field.
 */
#include "records/responses.hpp"

#include <cstddef>
#include <optional>
#include <type_traits>
#include <variant>

namespace zud::api {

namespace {

using client::MetadataValueRecord;

// A fixed text on the stack, big enough for any date-time text with quotes.
struct ShortText {
  char data[48];
  // Counts the characters written; data is not null-terminated, so readers must take exactly
  // `size` characters.
  std::size_t size = 0;
  void push_back(char c) { data[size++] = c; }
};

// Appends `value` with at least `width` digits, zero-padded.
template <typename Out>
void append_padded(Out& out, std::uint64_t value, int width) {
  // Twenty characters hold every uint64 in decimal, since the largest has 20 digits.
  char digits[20];
  int n = 0;
  // The do-while writes at least one digit, so zero gives "0", and padding with width 2 then gives
  // "00".
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  // Digits are collected least significant first and emitted in reverse; for example, value 7 with
  // width 2 gives "07", and 12345 with width 4 gives "12345" with no padding.
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

template <typename Out>
void date_text(Out& out, const client::CivilDate& date) {
  // The year is widened to 64 bits before the sign is taken off for the digits.
  const std::int64_t year = date.year;
  // Year 5 gives "0005", -5 gives "-0005", and 10000 gives "+10000"; years 0 to 9999 get no sign.
  if (year < 0) {
    out.push_back('-');
  } else if (year > 9999) {
    out.push_back('+');
  }
  append_padded(out, static_cast<std::uint64_t>(year < 0 ? -year : year), 4);
  out.push_back('-');
  append_padded(out, date.month, 2);
  out.push_back('-');
  append_padded(out, date.day, 2);
}

template <typename Out>
void date_time_text(Out& out, const client::DateTime& date_time) {
  date_text(out, date_time.date);
  std::uint32_t second = date_time.second_of_day % 60;
  std::uint32_t nanos = date_time.nanos;
  // A nanos value of a second or more adds that second to the seconds field; for example,
  // second_of_day 86399 with nanos 1'500'000'000 gives 23:59:60.500.
  if (nanos >= 1'000'000'000u) {  // a leap second
    second += 1;
    nanos -= 1'000'000'000u;
  }
  out.push_back('T');
  // Hours and minutes come straight from second_of_day; only the seconds field can be bumped by a
  // leap second.
  append_padded(out, date_time.second_of_day / 3600, 2);
  out.push_back(':');
  append_padded(out, date_time.second_of_day / 60 % 60, 2);
  out.push_back(':');
  append_padded(out, second, 2);
  // Whole seconds get no fractional part at all.
  if (nanos == 0) return;
  out.push_back('.');
  // The shortest of 3, 6 or 9 digits that is exact is chosen: 500'000'000 gives ".500", 1'500'000
  // gives ".001500", and 123 gives ".000000123".
  if (nanos % 1'000'000 == 0) {
    append_padded(out, nanos / 1'000'000, 3);
  } else if (nanos % 1'000 == 0) {
    append_padded(out, nanos / 1'000, 6);
  } else {
    append_padded(out, nanos, 9);
  }
}

// The value's "type"/"value" pair is written into the same object beside "label"; when the entry
// has no value, both keys are left out, while "positions" is always present.
template <typename Entry>
void write_metadata_item(json::Writer& w, const Entry& entry) {
  w.begin_object();
  w.key("label").string(entry.label);
  if (entry.value) write_metadata_value_entries_json(w, *entry.value);
  w.key("positions").begin_array();
  for (const auto position : entry.positions) w.string(client::position_name(position));
  w.end_array();
  w.end_object();
}

template <typename Entry>
void metadata_list(json::Writer& w, const std::optional<std::vector<Entry>>& metadata) {
  // An absent list is written as null, so it stays distinguishable from an empty array.
  if (!metadata) {
    w.null();
    return;
  }
  w.begin_array();
  for (const auto& entry : *metadata) write_metadata_item(w, entry);
  w.end_array();
}

// The date or date-time text as a JSON string value (it needs no escapes).
template <typename T>
void quoted_time_value(json::Writer& w, const T& value) {
  // Quoting by hand lets the text go out through raw_value, which writes its argument verbatim.
  ShortText text;
  text.push_back('"');
  // if constexpr picks the formatter at compile time; any other T is formatted as a date.
  if constexpr (std::is_same_v<T, client::DateTime>) {
    date_time_text(text, value);
  } else {
    date_text(text, value);
  }
  text.push_back('"');
  w.raw_value(std::string_view(text.data, text.size));
}

}  // namespace

// Writes one fixed-shape object with every key always present.
void write_borehole_json(json::Writer& w, const proto::Borehole& borehole) {
  w.begin_object();
  w.key("id").string(borehole.id);
  w.key("northing").number(borehole.northing);
  w.key("easting").number(borehole.easting);
  w.key("elevation").number(borehole.elevation);
  w.key("srs").string(borehole.srs);
  w.key("total_length").number(borehole.total_length);
  w.end_object();
}

void write_layer_json(json::Writer& w, const client::LayerRecord& layer) {
  w.begin_object();
  w.key("borehole_id").string(layer.borehole_id);
  w.key("layer_id").string(layer.layer_id);
  w.key("depth_from").number(layer.depth_from);
  w.key("depth_to").number(layer.depth_to);
  // Vertical depths are left out when absent, whereas an absent stratigraphy is written as null.
  if (layer.vertical_depth_from) w.key("vertical_depth_from").number(*layer.vertical_depth_from);
  if (layer.vertical_depth_to) w.key("vertical_depth_to").number(*layer.vertical_depth_to);
  w.key("stratigraphy");
  if (layer.stratigraphy) {
    w.begin_object();
    w.key("key").string(layer.stratigraphy->key);
    w.key("color").string(layer.stratigraphy->color);
    w.end_object();
  } else {
    w.null();
  }
  w.key("lithology").begin_array();
  // Each lithology item writes its rank through write_litho_rank_json inside its own object.
  for (const auto& item : layer.lithology) {
    w.begin_object();
    write_litho_rank_json(w, item.litho_rank);
    w.key("key").string(item.key);
    w.key("metadata");
    metadata_list(w, item.metadata);
    w.end_object();
  }
  w.end_array();
  w.key("rendered_lithology");
  write_text_array_json(w, layer.rendered_lithology);
  w.key("main_lithology_components");
  write_text_array_json(w, layer.main_lithology_components);
  w.key("metadata");
  metadata_list(w, layer.metadata);
  w.end_object();
}

void write_layers_json(json::Writer& w, const std::vector<client::LayerRecord>& layers) {
  // Writes the "layers" key itself, so the caller must have an object open.
  w.key("layers").begin_array();
  for (const auto& layer : layers) write_layer_json(w, layer);
  w.end_array();
}

void write_layers_with_path_json(json::Writer& w, std::string_view key,
                                 const std::vector<client::LayerWithPathRecord>& layers) {
  // The caller supplies the key, so one writer can serve more than one response field.
  w.key(key).begin_array();
  for (const auto& item : layers) {
    w.begin_object();
    w.key("layer");
    write_layer_json(w, item.layer);
    w.key("path").begin_array();
    // Each path point becomes a three-number array [x, y, z].
    for (const auto& point : item.path) w.begin_array().number(point.x).number(point.y).number(point.z).end_array();
    w.end_array();
    w.end_object();
  }
  w.end_array();
}

// These three overloads forward to the write_metadata_item template, so every metadata entry kind
// shares one JSON shape.
void write_metadata_item_json(json::Writer& w, const client::BoreholeMetadataEntry& entry) {
  write_metadata_item(w, entry);
}
void write_metadata_item_json(json::Writer& w, const client::LayerMetadataEntry& entry) {
  write_metadata_item(w, entry);
}
void write_metadata_item_json(json::Writer& w, const client::LithologyMetadataEntry& entry) {
  write_metadata_item(w, entry);
}

void write_type_tag_json(json::Writer& w, std::string_view tag) { w.key("type").string(tag); }

namespace {

// Entry "value" of a link.
void write_link_value(json::Writer& w, const client::MetadataLink& link) {
  // A link's label is itself a metadata value and is written as a nested object of "type" and
  // "value"; an absent label leaves out the "label" key.
  w.key("value").begin_object();
  w.key("href").string(link.href);
  if (link.label) {
    w.key("label").begin_object();
    write_metadata_value_entries_json(w, *link.label);
    w.end_object();
  }
  w.end_object();
}

}  // namespace

void write_metadata_value_entries_json(json::Writer& w, const MetadataValueRecord& value) {
  using R = MetadataValueRecord;
  const auto& v = value.value;
  // The case constants are compared with v.index() and passed to std::get, so each must equal the
  // position of its alternative in the variant.
  switch (v.index()) {
    case R::kInteger:
      write_type_tag_json(w, "integer");
      w.key("value").integer(std::get<R::kInteger>(v));
      return;
    case R::kFloat:
      write_type_tag_json(w, "float");
      w.key("value").number(std::get<R::kFloat>(v));
      return;
    case R::kBool:
      write_type_tag_json(w, "bool");
      w.key("value").boolean(std::get<R::kBool>(v));
      return;
    case R::kTranslatableString:
      write_type_tag_json(w, "translatable_string");
      w.key("value").string(std::get<R::kTranslatableString>(v));
      return;
    case R::kLiteralString:
      write_type_tag_json(w, "literal_string");
      w.key("value").string(std::get<R::kLiteralString>(v));
      return;
    case R::kTimestamp:
      write_type_tag_json(w, "timestamp");
      w.key("value");
      quoted_time_value(w, std::get<R::kTimestamp>(v));
      return;
    case R::kDate:
      write_type_tag_json(w, "date");
      w.key("value");
      quoted_time_value(w, std::get<R::kDate>(v));
      return;
    case R::kLink:
      write_type_tag_json(w, "link");
      write_link_value(w, std::get<R::kLink>(v));
      return;
    default:
      return;  // valueless only after a failed assignment; never held by a record
  }
}

void write_litho_rank_json(json::Writer& w, std::int32_t litho_rank) { w.key("litho_rank").integer(litho_rank); }

// Emits the key with its array, so it must be called inside an open object.
void write_missing_las_exports_json(json::Writer& w, const std::vector<proto::MissingLasExport>& missing) {
  w.key("missing_las_exports").begin_array();
  for (const auto& item : missing) {
    w.begin_object();
    w.key("borehole_id").string(item.borehole_id);
    w.key("log").string(item.log);
    w.key("not_all_original_rights").boolean(item.not_all_original_rights);
    w.end_object();
  }
  w.end_array();
}

namespace {

// "basic_data_path_in_zip", "layer_path_in_zip", "directional_path_in_zip".
template <class Metadata>
void export_paths(json::Writer& w, const Metadata& metadata) {
  w.key("basic_data_path_in_zip").string(metadata.basic_data_path_in_zip);
  // Layer and directional paths may be absent and are then written as null; the basic data path is
  // always a string.
  w.key("layer_path_in_zip").string_or_null(metadata.layer_path_in_zip);
  w.key("directional_path_in_zip").string_or_null(metadata.directional_path_in_zip);
}

}  // namespace

// The LAS form lists its single zip path and flags directly and does not use export_paths.
void write_export_metadata_json(json::Writer& w, const proto::ExportedBoreholeLasMetadata& metadata) {
  w.begin_object();
  w.key("borehole_id").string(metadata.borehole_id);
  w.key("path_in_zip").string(metadata.path_in_zip);
  w.key("is_original").boolean(metadata.is_original);
  w.key("includes_strat").boolean(metadata.includes_strat);
  w.key("includes_litho").boolean(metadata.includes_litho);
  w.key("included_logs");
  write_text_array_json(w, metadata.included_logs);
  w.end_object();
}

void write_export_metadata_json(json::Writer& w, const proto::ExportedBoreholeCsvMetadata& metadata) {
  w.begin_object();
  w.key("borehole_id").string(metadata.borehole_id);
  export_paths(w, metadata);
  w.end_object();
}

// An export-all entry nests one object per LAS file under "las_metadata" and then adds the shared
// zip path keys.
void write_export_metadata_json(json::Writer& w, const proto::ExportAllMetadata& metadata) {
  w.begin_object();
  w.key("borehole_id").string(metadata.borehole_id);
  w.key("las_metadata").begin_array();
  for (const auto& las : metadata.las_metadata) {
    w.begin_object();
    w.key("path_in_zip").string(las.path_in_zip);
    w.key("is_original").boolean(las.is_original);
    w.key("included_logs");
    write_text_array_json(w, las.included_logs);
    w.end_object();
  }
  w.end_array();
  export_paths(w, metadata);
  w.end_object();
}

void write_metadata_translation_json(json::Writer& w, const std::map<std::string, std::string>& translation) {
  w.key("metadata_translation").begin_object();
  // std::map iterates in ascending key order, so the keys come out sorted.
  for (const auto& [key, text] : translation) w.key(key).string(text);
  w.end_object();
}

// Description and unit are written as null when absent, so both keys are always present.
void write_log_info_entry_json(json::Writer& w, const client::LogInfoEntry& entry) {
  w.begin_object();
  w.key("name").string(entry.name);
  w.key("description");
  w.string_or_null(entry.description);
  w.key("unit");
  w.string_or_null(entry.unit);
  w.end_object();
}

void write_logs_for_boreholes_json(json::Writer& w, const client::SortedMap<client::BoreholeLogInfo>& logs) {
  w.begin_object();
  for (const auto& [id, info] : logs) {
    // Each borehole becomes a member named by its map key; borehole_id is repeated inside the
    // object.
    w.key(id).begin_object();
    w.key("borehole_id").string(info.borehole_id);
    w.key("log_info").begin_array();
    for (const auto& entry : info.log_info) write_log_info_entry_json(w, entry);
    w.end_array();
    w.key("parameter_info").begin_object();
    for (const auto& [key, parameter] : info.parameter_info) {
      w.key(key).begin_object();
      w.key("description").string(parameter.description);
      w.key("unit");
      w.string_or_null(parameter.unit);
      w.key("value").string(parameter.value);
      w.end_object();
    }
    w.end_object();
    w.key("well_info").begin_object();
    for (const auto& [key, well] : info.well_info) {
      w.key(key).begin_object();
      w.key("description").string(well.description);
      w.key("unit");
      w.string_or_null(well.unit);
      w.key("data").string(well.data);
      w.end_object();
    }
    w.end_object();
    w.key("other");
    // "other" is always present and is null when absent.
    w.string_or_null(info.other);
    w.end_object();
  }
  w.end_object();
}

// Writes a complete array value; an empty vector gives [].
void write_text_array_json(json::Writer& w, const std::vector<std::string>& texts) {
  w.begin_array();
  for (const auto& text : texts) w.string(text);
  w.end_array();
}

}  // namespace zud::api
