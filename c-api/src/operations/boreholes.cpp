#include "operations/boreholes.hpp"

#include "records/responses.hpp"

namespace zud::api::ops {

void list_boreholes::write(json::Writer& w, const client::BoreholeMap& boreholes) {
  w.begin_object();
  for (const auto& [id, borehole] : boreholes) {
    w.key(id);
    write_borehole_json(w, borehole);
  }
  w.end_object();
}

}  // namespace zud::api::ops
