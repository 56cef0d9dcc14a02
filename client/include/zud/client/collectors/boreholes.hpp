// The collectors of the borehole queries.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zud/client/collectors/generic.hpp"
#include "zud/client/error.hpp"
#include "zud/client/keyed_records.hpp"
#include "zud/client/records.hpp"
#include "zud/client/sorted_map.hpp"
#include "zud/proto/messages.hpp"

namespace zud::client {

// ListBoreholes: boreholes by id.
using BoreholeMap = KeyedRecords<proto::Borehole, &proto::Borehole::id>;
using collect_boreholes = collect_keyed_records<proto::Borehole, &proto::Borehole::id>;

// ListBoreholesOnLineString: one record per base chunk, in base chunk order.
struct OnLineStringChunks {
  using Message = proto::BoreholeOnLineStringChunk;
  using Record = BoreholeOnLineStringWithLayers;
  using Results = std::vector<Record>;

  static auto classify(Message& message) { return chunk_members(message); }
  static Record open(proto::BoreholeOnLineString&& base) {
    Record record;
    if (base.borehole) record.borehole = std::move(*base.borehole);
    if (base.projected_location) record.projected_location = *base.projected_location;
    record.distance_on_segment = base.distance_on_segment;
    record.distance_from_segment = base.distance_from_segment;
    record.segment = base.segment;
    return record;
  }
  static std::string_view record_id(const Record& record) { return record.borehole.id; }
  static std::optional<std::string_view> inner_id(const proto::LayerWithPath& inner) {
    return layer_with_path_id(inner);
  }
  static auto convert(proto::LayerWithPath&& inner) { return convert_layer_with_path(std::move(inner)); }
  static void append(Record& record, LayerWithPathRecord&& item) { record.layers.push_back(std::move(item)); }
  static void store(Results& results, Record&& record) { append_record(results, std::move(record)); }
};
using merge_boreholes_on_line_string = merge_chunk_stream<OnLineStringChunks>;

// ListBoreholesByFilter: the ids in arrival order.
using collect_borehole_ids = collect_list<proto::BoreholeId>;

// GetBoreholeMetadata: each borehole's converted metadata by id, none for an
// empty list. A later message with an id already seen replaces the list; a
// value that cannot be converted ends the call with its Error.
using BoreholeMetadataMap = SortedMap<std::optional<std::vector<BoreholeMetadataEntry>>>;

class collect_borehole_metadata {
 public:
  using Value = BoreholeMetadataMap;

  std::optional<Error> add(proto::BoreholeMetadata message) {
    auto metadata = convert_borehole_metadata(std::move(message.metadata));
    if (auto* error = std::get_if<Error>(&metadata)) return std::move(*error);
    map_.insert_or_assign(std::move(message.borehole_id), std::get<0>(std::move(metadata)));
    return std::nullopt;
  }
  Value finish() && { return std::move(map_); }

 private:
  Value map_;
};

// GetBoreholeCount: the count of the response.
class collect_borehole_count {
 public:
  using Value = std::uint64_t;

  void add(proto::BoreholeCountResponse response) { count_ = response.count; }
  Value finish() && { return count_; }

 private:
  Value count_ = 0;
};

}  // namespace zud::client
