// The collectors of the layer queries.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "zud/client/collectors/generic.hpp"
#include "zud/client/records.hpp"
#include "zud/client/sorted_map.hpp"
#include "zud/proto/messages.hpp"

namespace zud::client {

// ListLayers: each Layer by convert_layer.
using collect_layers = collect_converted<proto::Layer, LayerRecord, &convert_layer>;
// ListLayersWithPath: each LayerWithPath by convert_layer_with_path.
using collect_layers_with_path = collect_converted<proto::LayerWithPath, LayerWithPathRecord, &convert_layer_with_path>;

// ListBoreholesWithLayers: a list in base chunk order; every layer is tested.
struct WithLayersChunks {
  using Message = proto::BoreholeWithLayersChunk;
  using Record = BoreholeWithLayers;
  using Results = std::vector<Record>;

  // chunk_members turns the oneof's first member (the Borehole) into part 1, the base, and its
  // second (the Layer) into part 2, the inner item; a message without chunk gives nothing and the
  // merge ignores it.
  static auto classify(Message& message) { return chunk_members(message); }
  // The record starts with no layers; merge_chunk_stream stores any record already open before it
  // calls this.
  static Record open(proto::Borehole&& base) { return Record{std::move(base), {}}; }
  static std::string_view record_id(const Record& record) { return record.borehole.id; }
  // A Layer always gives an id, never none, so each layer is compared byte for byte with the open
  // borehole's id and cannot silently join another record.
  static std::optional<std::string_view> inner_id(const proto::Layer& inner) { return inner.borehole_id; }
  // A conversion that fails ends the call with its Error, and all gathered records are dropped.
  static auto convert(proto::Layer&& inner) { return convert_layer(std::move(inner)); }
  static void append(Record& record, LayerRecord&& item) { record.layers.push_back(std::move(item)); }
  // Records are appended in the order their base chunks arrive, so two bases with the same
  // borehole id stay two records.
  static void store(Results& results, Record&& record) { append_record(results, std::move(record)); }
};
using merge_boreholes_with_layers = merge_chunk_stream<WithLayersChunks>;

// ListBoreholesWithLayersWithPath: byte-ordered by borehole id, a later
// record replacing an earlier one with the same id.
struct WithLayersWithPathChunks {
  using Message = proto::BoreholeWithLayersWithPathChunk;
  using Record = BoreholeWithLayersWithPath;
  using Results = SortedMap<Record>;

  static auto classify(Message& message) { return chunk_members(message); }
  static Record open(proto::Borehole&& base) { return Record{std::move(base), {}}; }
  static std::string_view record_id(const Record& record) { return record.borehole.id; }
  // A LayerWithPath without layer has no id and joins whatever record is open, untested.
  static std::optional<std::string_view> inner_id(const proto::LayerWithPath& inner) {
    return layer_with_path_id(inner);
  }
  static auto convert(proto::LayerWithPath&& inner) { return convert_layer_with_path(std::move(inner)); }
  static void append(Record& record, LayerWithPathRecord&& item) {
    record.layers_with_path.push_back(std::move(item));
  }
  // A later borehole with the same id replaces the stored record whole, its layers included.
  static void store(Results& results, Record&& record) { insert_record_by_id(results, std::move(record)); }
};
using merge_boreholes_with_layers_with_path = merge_chunk_stream<WithLayersWithPathChunks>;

}  // namespace zud::client
