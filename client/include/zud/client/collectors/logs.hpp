// The collectors of the log queries and of the keyed reference data
// (stratigraphy, lithology, lithology textures).
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "zud/client/collectors/generic.hpp"
#include "zud/client/error.hpp"
#include "zud/client/records.hpp"
#include "zud/client/sorted_map.hpp"
#include "zud/proto/messages.hpp"

namespace zud::client {

// ListLogsForBoreholes: one record per borehole id; a later message for an id
// already held is merged into its record (merge_borehole_log_info).
class collect_logs_for_boreholes {
 public:
  using Value = SortedMap<BoreholeLogInfo>;

  void add(proto::LogInfoForBorehole message) {
    auto record = convert_log_info_for_borehole(std::move(message));
    std::string_view id = record.borehole_id;
    insert_or_fold(map_, id, std::move(record), merge_borehole_log_info);
  }
  Value finish() && { return std::move(map_); }

 private:
  Value map_;
};

// GetLogValuesForBoreholes: one record per borehole id, a later message
// replacing the held record whole. A message without log_info ends the call.
class collect_log_values {
 public:
  using Value = SortedMap<BoreholeLogValues>;

  std::optional<Error> add(proto::LogValuesForBorehole message) {
    auto record = convert_log_values(std::move(message));
    if (auto* error = std::get_if<Error>(&record)) return std::move(*error);
    auto& values = std::get<BoreholeLogValues>(record);
    insert_replacing(map_, values.borehole_id, std::move(values));
    return std::nullopt;
  }
  Value finish() && { return std::move(map_); }

 private:
  Value map_;
};

// GetStratigraphyData, GetLithologyData, GetLithologyTextures: the entries by key.
using collect_stratigraphy_data = collect_keyed_records<proto::StratigraphyData, &proto::StratigraphyData::key>;
using collect_lithology_data = collect_keyed_records<proto::LithologyData, &proto::LithologyData::key>;
using collect_lithology_textures = collect_keyed_records<proto::LithologyTexture, &proto::LithologyTexture::key>;

// GetLogOverview: the entries in arrival order. A message without log_info
// ends the call.
using collect_log_summaries = collect_converted<proto::LogSummary, LogOverviewEntry, &convert_log_summary>;

}  // namespace zud::client
