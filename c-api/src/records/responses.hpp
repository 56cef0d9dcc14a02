// JSON writers of the result records about boreholes, layers, metadata and
// logs. Object writers write one whole object; entry writers add "key": value
// members to the object the caller is writing (the Writer places the commas).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zud/client/calendar.hpp"
#include "zud/client/records.hpp"
#include "zud/client/sorted_map.hpp"
#include "zud/json/writer.hpp"
#include "zud/proto/messages.hpp"

namespace zud::api {

// [text, ...] in list order.
void write_text_array_json(json::Writer& w, const std::vector<std::string>& texts);

// "id", "northing", "easting", "elevation", "srs", "total_length".
void write_borehole_json(json::Writer& w, const proto::Borehole& borehole);

// A layer object; vertical depths left out when absent.
void write_layer_json(json::Writer& w, const client::LayerRecord& layer);
// Entry "layers": array of layer objects.
void write_layers_json(json::Writer& w, const std::vector<client::LayerRecord>& layers);
// Entry `key`: array of {"layer": ..., "path": [[x, y, z], ...]} objects.
void write_layers_with_path_json(json::Writer& w, std::string_view key,
                                 const std::vector<client::LayerWithPathRecord>& layers);

// Metadata item objects: "label", then "type" and "value" unless the entry
// has no value, then "positions".
void write_metadata_item_json(json::Writer& w, const client::BoreholeMetadataEntry& entry);
void write_metadata_item_json(json::Writer& w, const client::LayerMetadataEntry& entry);
void write_metadata_item_json(json::Writer& w, const client::LithologyMetadataEntry& entry);

// Entries "type" and "value" of a typed value. A date is written as
// "2024-02-29", years outside 0..9999 with their sign and at least 4 digits; a
// timestamp as "2024-02-29T13:05:09", a fraction of 3, 6 or 9 digits when
// nanos are not 0, a leap second as :60. A link's value is
// {"href": ..., "label": {"type": ..., "value": ...}}.
void write_metadata_value_entries_json(json::Writer& w, const client::MetadataValueRecord& value);
// Entry "type".
void write_type_tag_json(json::Writer& w, std::string_view tag);
// Entry "litho_rank".
void write_litho_rank_json(json::Writer& w, std::int32_t litho_rank);
// Entry "missing_las_exports".
void write_missing_las_exports_json(json::Writer& w, const std::vector<proto::MissingLasExport>& missing);
// Export metadata objects: "borehole_id", "path_in_zip", "is_original", "includes_strat",
// "includes_litho", "included_logs" (LAS); "borehole_id", "basic_data_path_in_zip",
// "layer_path_in_zip", "directional_path_in_zip" (CSV); for the all-data export
// "las_metadata" after "borehole_id". Absent paths are null.
void write_export_metadata_json(json::Writer& w, const proto::ExportedBoreholeLasMetadata& metadata);
void write_export_metadata_json(json::Writer& w, const proto::ExportedBoreholeCsvMetadata& metadata);
void write_export_metadata_json(json::Writer& w, const proto::ExportAllMetadata& metadata);
// Entry "metadata_translation": object of text to text.
void write_metadata_translation_json(json::Writer& w, const std::map<std::string, std::string>& translation);

// {"name", "description", "unit"} of one log.
void write_log_info_entry_json(json::Writer& w, const client::LogInfoEntry& entry);
// The result of list_logs_for_boreholes: one member per borehole id.
void write_logs_for_boreholes_json(json::Writer& w, const client::SortedMap<client::BoreholeLogInfo>& logs);

}  // namespace zud::api
