/*
 * Writes the layer queries' results as JSON. Shared writers produce the layer lists, and this file
 * adds the enclosing object and the grouping by borehole.
 */
#include "operations/layers.hpp"

#include "records/responses.hpp"

namespace zud::api::ops {

void list_layers::write(json::Writer& w, const std::vector<client::LayerRecord>& layers) {
  w.begin_object();
  // write_layers_json writes its own key inside the object opened here, giving {"layers":[...]}.
  write_layers_json(w, layers);
  w.end_object();
}

void list_layers_with_path::write(json::Writer& w, const std::vector<client::LayerWithPathRecord>& layers) {
  w.begin_object();
  write_layers_with_path_json(w, "layers", layers);
  w.end_object();
}

void list_boreholes_with_layers::write(json::Writer& w, const std::vector<client::BoreholeWithLayers>& boreholes) {
  w.begin_object();
  w.key("boreholes_with_layers").begin_array();
  for (const auto& record : boreholes) {
    w.begin_object();
    w.key("borehole");
    write_borehole_json(w, record.borehole);
    // The layers go into the same object as the borehole, as a sibling of the "borehole" key.
    write_layers_json(w, record.layers);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

void list_boreholes_with_layers_with_path::write(
    json::Writer& w, const client::SortedMap<client::BoreholeWithLayersWithPath>& boreholes) {
  w.begin_object();
  for (const auto& [id, record] : boreholes) {
    // Each entry is keyed by its map key, so the output follows the SortedMap's iteration order.
    w.key(id).begin_object();
    w.key("borehole");
    write_borehole_json(w, record.borehole);
    // The key is "layers_with_path" here, whereas list_layers_with_path uses "layers".
    write_layers_with_path_json(w, "layers_with_path", record.layers_with_path);
    w.end_object();
  }
  w.end_object();
}

}  // namespace zud::api::ops
