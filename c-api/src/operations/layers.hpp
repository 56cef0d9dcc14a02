// The layer queries.
#pragma once

#include <vector>

#include "records/requests.hpp"
#include "zud/client/collectors/layers.hpp"
#include "zud/client/sorted_map.hpp"
#include "zud/json/writer.hpp"
#include "zud/proto/methods.hpp"

namespace zud::api::ops {

struct list_layers {
  using Method = proto::methods::ListLayers;
  using Request = ListLayersRequest;
  using Collector = client::collect_layers;
  // {"layers":[<layer>, ...]} in arrival order.
  static void write(json::Writer& w, const std::vector<client::LayerRecord>& layers);
};

struct list_layers_with_path {
  using Method = proto::methods::ListLayersWithPath;
  using Request = ListLayersWithPathRequest;
  using Collector = client::collect_layers_with_path;
  // {"layers":[{"layer": <layer>, "path": [[x, y, z], ...]}, ...]} in arrival order.
  static void write(json::Writer& w, const std::vector<client::LayerWithPathRecord>& layers);
};

struct list_boreholes_with_layers {
  using Method = proto::methods::ListBoreholesWithLayers;
  using Request = ListBoreholesWithLayersRequest;
  using Collector = client::merge_boreholes_with_layers;
  // {"boreholes_with_layers":[{"borehole": <borehole>, "layers": [<layer>, ...]}, ...]} in base chunk order.
  static void write(json::Writer& w, const std::vector<client::BoreholeWithLayers>& boreholes);
};

struct list_boreholes_with_layers_with_path {
  using Method = proto::methods::ListBoreholesWithLayersWithPath;
  using Request = ListBoreholesWithLayersWithPathRequest;
  using Collector = client::merge_boreholes_with_layers_with_path;
  // {"<id>":{"borehole": <borehole>, "layers_with_path": [...]}, ...} in key order.
  static void write(json::Writer& w, const client::SortedMap<client::BoreholeWithLayersWithPath>& boreholes);
};

}  // namespace zud::api::ops
