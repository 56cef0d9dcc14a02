// The borehole queries.
#pragma once

#include <vector>

#include "records/requests.hpp"
#include "zud/client/collectors/boreholes.hpp"
#include "zud/json/writer.hpp"
#include "zud/proto/methods.hpp"

namespace zud::api::ops {

struct list_boreholes {
  using Method = proto::methods::ListBoreholes;
  using Request = ListBoreholesRequest;
  using Collector = client::collect_boreholes;
  // {"<id>": <borehole>, ...} in key order.
  static void write(json::Writer& w, const client::BoreholeMap& boreholes);
};

struct list_boreholes_on_line_string {
  using Method = proto::methods::ListBoreholesOnLineString;
  using Request = ListBoreholesOnLineStringRequest;
  using Collector = client::merge_boreholes_on_line_string;
  // {"info": [{"borehole", "layers", "projected_location", "distance_on_segment",
  // "distance_from_segment", "segment"}, ...]} in base chunk order.
  static void write(json::Writer& w, const std::vector<client::BoreholeOnLineStringWithLayers>& info);
};

// The one operation without a span: its request never carries trace context.
struct list_boreholes_by_filter {
  using Method = proto::methods::ListBoreholesByFilter;
  using Request = ListBoreholesByFilterRequest;
  using Collector = client::collect_borehole_ids;
  static constexpr bool traced = false;
  // ["<id>", ...] in arrival order.
  static void write(json::Writer& w, const std::vector<proto::BoreholeId>& ids);
};

struct get_borehole_metadata {
  using Method = proto::methods::GetBoreholeMetadata;
  using Request = GetBoreholeMetadataRequest;
  using Collector = client::collect_borehole_metadata;
  // {"<id>": null or [<metadata item>, ...], ...} in key order.
  static void write(json::Writer& w, const client::BoreholeMetadataMap& metadata);
};

struct get_borehole_count {
  using Method = proto::methods::GetBoreholeCount;
  using Request = GetBoreholeCountRequest;
  using Collector = client::collect_borehole_count;
  // The count as a bare number.
  static void write(json::Writer& w, std::uint64_t count) { w.unsigned_integer(count); }
};

}  // namespace zud::api::ops
