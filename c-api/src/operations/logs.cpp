/*
 * Writes the log and reference-data query results as JSON. The stratigraphy and lithology lookups
 * share write_names, which accepts any keyed collection whose entries have short_name and
 * long_name. The other writers produce objects keyed by id or key, or an array in the collector's
 * order. Optional fields go through the *_or_null writers, so a missing value appears as null
 * rather than being left out.
 */
#include "operations/logs.hpp"

#include "records/responses.hpp"

namespace zud::api::ops {

namespace {

// {"<key>": {"short_name", "long_name"}, ...}
template <class Records>
void write_names(json::Writer& w, const Records& names) {
  w.begin_object();
  // Output order is the iteration order of the collection passed in.
  for (const auto& [key, entry] : names) {
    w.key(key).begin_object();
    w.key("short_name").string_or_null(entry.short_name);
    w.key("long_name").string_or_null(entry.long_name);
    w.end_object();
  }
  w.end_object();
}

}  // namespace

void list_logs_for_boreholes::write(json::Writer& w, const Collector::Value& logs) {
  // The shared writer produces the whole output; nothing encloses it here.
  write_logs_for_boreholes_json(w, logs);
}

void get_log_values_for_boreholes::write(json::Writer& w, const Collector::Value& logs) {
  w.begin_object();
  for (const auto& [id, record] : logs) {
    w.key(id).begin_object();
    w.key("borehole_id").string(record.borehole_id);
    w.key("log_info");
    // write_log_info_entry_json writes only the value, so the "log_info" key is set just before
    // it.
    write_log_info_entry_json(w, record.log_info);
    w.key("values").begin_array();
    // A missing log value is written as null, while each depth is a plain number.
    for (const auto& value : record.values) w.number_or_null(value);
    w.end_array();
    w.key("depth").begin_array();
    for (double depth : record.depth) w.number(depth);
    w.end_array();
    w.end_object();
  }
  w.end_object();
}

void get_stratigraphy_data::write(json::Writer& w, const Collector::Value& names) { write_names(w, names); }

void get_lithology_data::write(json::Writer& w, const Collector::Value& names) { write_names(w, names); }

void get_log_overview::write(json::Writer& w, const Collector::Value& entries) {
  w.begin_array();
  for (const auto& entry : entries) {
    w.begin_object();
    w.key("name").string(entry.name);
    // Only name is always a string; description and unit may be null, and so may min and max.
    w.key("description").string_or_null(entry.description);
    w.key("unit").string_or_null(entry.unit);
    w.key("min").number_or_null(entry.min);
    w.key("max").number_or_null(entry.max);
    w.end_object();
  }
  w.end_array();
}

void get_lithology_textures::write(json::Writer& w, const Collector::Value& textures) {
  w.begin_object();
  for (const auto& [key, entry] : textures) {
    w.key(key).begin_object();
    w.key("color").string_or_null(entry.color);
    w.key("content").string_or_null(entry.content);
    w.end_object();
  }
  w.end_object();
}

}  // namespace zud::api::ops
