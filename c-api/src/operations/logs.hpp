// The log queries and the keyed reference data (stratigraphy, lithology,
// lithology textures).
#pragma once

#include "records/requests.hpp"
#include "zud/client/collectors/logs.hpp"
#include "zud/json/writer.hpp"
#include "zud/proto/methods.hpp"

namespace zud::api::ops {

struct list_logs_for_boreholes {
  using Method = proto::methods::ListLogsForBoreholes;
  using Request = ListLogsForBoreholesRequest;
  using Collector = client::collect_logs_for_boreholes;
  static void write(json::Writer& w, const Collector::Value& logs);
};

struct get_log_values_for_boreholes {
  using Method = proto::methods::GetLogValuesForBoreholes;
  using Request = GetLogValuesForBoreholesRequest;
  using Collector = client::collect_log_values;
  // {"<id>": {"borehole_id", "log_info", "values", "depth"}, ...} in key order.
  static void write(json::Writer& w, const Collector::Value& logs);
};

struct get_stratigraphy_data {
  using Method = proto::methods::GetStratigraphyData;
  using Request = GetStratigraphyDataRequest;
  using Collector = client::collect_stratigraphy_data;
  // {"<key>": {"short_name", "long_name"}, ...} in key order.
  static void write(json::Writer& w, const Collector::Value& names);
};

struct get_lithology_data {
  using Method = proto::methods::GetLithologyData;
  using Request = GetLithologyDataRequest;
  using Collector = client::collect_lithology_data;
  static void write(json::Writer& w, const Collector::Value& names);
};

struct get_log_overview {
  using Method = proto::methods::GetLogOverview;
  using Collector = client::collect_log_summaries;
  // [{"name", "description", "unit", "min", "max"}, ...] in arrival order.
  static void write(json::Writer& w, const Collector::Value& entries);
};

struct get_lithology_textures {
  using Method = proto::methods::GetLithologyTextures;
  using Collector = client::collect_lithology_textures;
  // {"<key>": {"color", "content"}, ...} in key order.
  static void write(json::Writer& w, const Collector::Value& textures);
};

}  // namespace zud::api::ops
