// Merging of chunk streams: the service sends each borehole as one base
// (outer) chunk followed by one inner chunk per layer, and the merge turns
// the messages, as they arrive, into one record per base chunk holding its
// converted inner items.
//
// merge_chunk_stream<Use> is a collector (collect.hpp). The use says
//   using Message, Record, Results;
//   classify(Message&)        -> ChunkPart: nothing, the base or the inner item
//                                (pointers into the message, moved from after);
//   open(Base&&)              -> a new Record with no inner items;
//   record_id(const Record&)  -> the record's borehole id;
//   inner_id(const Inner&)    -> the inner item's borehole id, or none;
//   convert(Inner&&)          -> the item to append, or an Error;
//   append(Record&, Item&&);
//   store(Results&, Record&&) -> keeps a finished record.
//
// Rules: a message with no member is ignored; a base chunk stores the open
// record and opens a new one; an inner chunk with no open record fails with
// "Missing base chunk", one whose id differs byte for byte from the open
// record's fails with "Inner chunk does not match last outer chunk" (an
// inner item without id joins whatever record is open); the end of the
// stream stores the open record. Every failure drops all that was gathered.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zud/client/error.hpp"
#include "zud/client/records.hpp"
#include "zud/client/sorted_map.hpp"
#include "zud/proto/messages.hpp"

namespace zud::client {

inline constexpr std::string_view kMissingBaseChunk = "Missing base chunk";
inline constexpr std::string_view kInnerChunkMismatch = "Inner chunk does not match last outer chunk";

// What a message holds: index 0 nothing, 1 the base, 2 the inner item.
template <class Base, class Inner>
using ChunkPart = std::variant<std::monostate, Base*, Inner*>;

// The chunk messages' oneof `chunk`: member 1 is the base, member 2 the inner item.
template <class Message>
auto chunk_members(Message& message) {
  using Chunk = typename Message::Chunk;
  using Part = ChunkPart<std::variant_alternative_t<0, Chunk>, std::variant_alternative_t<1, Chunk>>;
  if (!message.chunk) return Part{};
  if (message.chunk->index() == 0) return Part{std::in_place_index<1>, &std::get<0>(*message.chunk)};
  return Part{std::in_place_index<2>, &std::get<1>(*message.chunk)};
}

// The two ways of storing a finished record.
template <class Record>
void append_record(std::vector<Record>& list, Record&& record) {
  list.push_back(std::move(record));
}
// Under a copy of the borehole's id; an equal id replaces the stored record
// whole, which keeps its place.
template <class Record>
void insert_record_by_id(SortedMap<Record>& map, Record&& record) {
  insert_replacing(map, record.borehole.id, std::move(record));
}

template <class Use>
class merge_chunk_stream {
 public:
  using Value = typename Use::Results;

  std::optional<Error> add(typename Use::Message&& message) {
    auto part = Use::classify(message);
    if (part.index() == 1) {
      store_open();
      open_.emplace(Use::open(std::move(*std::get<1>(part))));
      return std::nullopt;
    }
    if (part.index() == 2) {
      auto& inner = *std::get<2>(part);
      if (!open_) return make_internal_error(kMissingBaseChunk);
      const std::optional<std::string_view> id = Use::inner_id(inner);
      if (id && *id != Use::record_id(*open_)) return make_internal_error(kInnerChunkMismatch);
      auto item = Use::convert(std::move(inner));
      if (auto* error = std::get_if<Error>(&item)) return std::move(*error);
      Use::append(*open_, std::get<0>(std::move(item)));
    }
    return std::nullopt;
  }

  Value finish() && {
    store_open();
    return std::move(results_);
  }

 private:
  void store_open() {
    if (!open_) return;
    Use::store(results_, std::move(*open_));
    open_.reset();
  }

  std::optional<typename Use::Record> open_;
  Value results_;
};

// ---------------------------------------------------------------------------
// The uses.

// A LayerWithPath has the id of its layer, none without one.
inline std::optional<std::string_view> layer_with_path_id(const proto::LayerWithPath& inner) {
  if (!inner.layer) return std::nullopt;
  return std::string_view(inner.layer->borehole_id);
}

// ListBoreholesOnLineString: a list in base chunk order.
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

// ListBoreholesWithLayers: a list in base chunk order; every layer is tested.
struct WithLayersChunks {
  using Message = proto::BoreholeWithLayersChunk;
  using Record = BoreholeWithLayers;
  using Results = std::vector<Record>;

  static auto classify(Message& message) { return chunk_members(message); }
  static Record open(proto::Borehole&& base) { return Record{std::move(base), {}}; }
  static std::string_view record_id(const Record& record) { return record.borehole.id; }
  static std::optional<std::string_view> inner_id(const proto::Layer& inner) { return inner.borehole_id; }
  static auto convert(proto::Layer&& inner) { return convert_layer(std::move(inner)); }
  static void append(Record& record, LayerRecord&& item) { record.layers.push_back(std::move(item)); }
  static void store(Results& results, Record&& record) { append_record(results, std::move(record)); }
};

// ListBoreholesWithLayersWithPath: byte-ordered by borehole id, a later
// record replacing an earlier one with the same id.
struct WithLayersWithPathChunks {
  using Message = proto::BoreholeWithLayersWithPathChunk;
  using Record = BoreholeWithLayersWithPath;
  using Results = SortedMap<Record>;

  static auto classify(Message& message) { return chunk_members(message); }
  static Record open(proto::Borehole&& base) { return Record{std::move(base), {}}; }
  static std::string_view record_id(const Record& record) { return record.borehole.id; }
  static std::optional<std::string_view> inner_id(const proto::LayerWithPath& inner) {
    return layer_with_path_id(inner);
  }
  static auto convert(proto::LayerWithPath&& inner) { return convert_layer_with_path(std::move(inner)); }
  static void append(Record& record, LayerWithPathRecord&& item) {
    record.layers_with_path.push_back(std::move(item));
  }
  static void store(Results& results, Record&& record) { insert_record_by_id(results, std::move(record)); }
};

using merge_boreholes_on_line_string = merge_chunk_stream<OnLineStringChunks>;
using merge_boreholes_with_layers = merge_chunk_stream<WithLayersChunks>;
using merge_boreholes_with_layers_with_path = merge_chunk_stream<WithLayersWithPathChunks>;

}  // namespace zud::client
