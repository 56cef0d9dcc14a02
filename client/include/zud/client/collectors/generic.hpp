// The building blocks of the collectors (see collect.hpp for what a
// collector is): gathering messages as they are, by key or converted, and
// merging chunk streams. The collectors of the operations are made from them,
// one header per group of operations beside this one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zud/client/error.hpp"
#include "zud/client/keyed_records.hpp"
#include "zud/client/sorted_map.hpp"
#include "zud/proto/messages.hpp"

namespace zud::client {

// Messages in arrival order.
template <class Item>
class collect_list {
 public:
  using Value = std::vector<Item>;

  void add(Item item) { items_.push_back(std::move(item)); }
  Value finish() && { return std::move(items_); }

 private:
  Value items_;
};

// Messages keyed by their text member `Key`, in byte order of the keys. A
// later message with a key already seen replaces the stored one whole.
template <class Item, std::string Item::*Key>
class collect_keyed_records {
 public:
  using Value = KeyedRecords<Item, Key>;

  void add(Item item) { records_.add(std::move(item)); }
  Value finish() && {
    records_.sort();
    return std::move(records_);
  }

 private:
  Value records_;
};

// Converts each message as it arrives and appends the record, in arrival
// order; the first conversion that fails ends the call with its Error. The
// message is consumed: its texts and lists move into the record.
template <class Message, class Record, std::variant<Record, Error> (*Convert)(Message)>
class collect_converted {
 public:
  using Value = std::vector<Record>;

  std::optional<Error> add(Message&& message) {
    auto record = Convert(std::move(message));
    if (auto* error = std::get_if<Error>(&record)) return std::move(*error);
    records_.push_back(std::get<Record>(std::move(record)));
    return std::nullopt;
  }
  Value finish() && { return std::move(records_); }

 private:
  Value records_;
};

// ---------------------------------------------------------------------------
// Merging of chunk streams: the service sends each borehole as one base
// (outer) chunk followed by one inner chunk per layer, and the merge turns
// the messages, as they arrive, into one record per base chunk holding its
// converted inner items.
//
// merge_chunk_stream<Use> is a collector. The use says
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

// A LayerWithPath inner item has the id of its layer, none without one.
inline std::optional<std::string_view> layer_with_path_id(const proto::LayerWithPath& inner) {
  if (!inner.layer) return std::nullopt;
  return std::string_view(inner.layer->borehole_id);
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

}  // namespace zud::client
