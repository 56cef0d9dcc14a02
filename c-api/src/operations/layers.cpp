#include "operations/layers.hpp"

#include "records/responses.hpp"

namespace zud::api::ops {

void list_layers::write(json::Writer& w, const std::vector<client::LayerRecord>& layers) {
  w.begin_object();
  write_layers_json(w, layers);
  w.end_object();
}

void list_layers_with_path::write(json::Writer& w, const std::vector<client::LayerWithPathRecord>& layers) {
  w.begin_object();
  write_layers_with_path_json(w, "layers", layers);
  w.end_object();
}

}  // namespace zud::api::ops
