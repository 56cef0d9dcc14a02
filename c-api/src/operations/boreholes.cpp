/*
 * Turns each borehole query's collected result into JSON. Shared writers from records/responses
 * supply the borehole, layer and metadata parts, and these functions add the surrounding objects
 * and arrays.
 */
#include "operations/boreholes.hpp"

#include "records/responses.hpp"

namespace zud::api::ops {

void list_boreholes::write(json::Writer& w, const client::BoreholeMap& boreholes) {
  w.begin_object();
  for (const auto& [id, borehole] : boreholes) {
    w.key(id);
    // write_borehole_json writes only the value, so the key must be set first.
    write_borehole_json(w, borehole);
  }
  w.end_object();
}

void list_boreholes_on_line_string::write(json::Writer& w,
                                          const std::vector<client::BoreholeOnLineStringWithLayers>& info) {
  w.begin_object();
  w.key("info").begin_array();
  for (const auto& record : info) {
    w.begin_object();
    w.key("borehole");
    write_borehole_json(w, record.borehole);
    // Unlike write_borehole_json, this writer takes its own key name ("layers") and writes it.
    write_layers_with_path_json(w, "layers", record.layers);
    w.key("projected_location").begin_object();
    w.key("x").number(record.projected_location.x);
    w.key("y").number(record.projected_location.y);
    w.end_object();
    w.key("distance_on_segment").number(record.distance_on_segment);
    w.key("distance_from_segment").number(record.distance_from_segment);
    w.key("segment").unsigned_integer(record.segment);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

void list_boreholes_by_filter::write(json::Writer& w, const std::vector<proto::BoreholeId>& ids) {
  w.begin_array();
  // Only the id text of each BoreholeId is written, which gives a flat array of strings.
  for (const auto& id : ids) w.string(id.borehole_id);
  w.end_array();
}

void get_borehole_metadata::write(json::Writer& w, const client::BoreholeMetadataMap& metadata) {
  w.begin_object();
  for (const auto& [id, items] : metadata) {
    w.key(id);
    // An empty optional becomes null, which keeps it distinct from an empty list written as [].
    if (!items) {
      w.null();
      continue;
    }
    w.begin_array();
    for (const auto& item : *items) write_metadata_item_json(w, item);
    w.end_array();
  }
  w.end_object();
}

}  // namespace zud::api::ops
