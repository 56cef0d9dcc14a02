// The collectors of the operations (see collect.hpp for what a collector is),
// named collect_<what they gather>; the chunk merges are in chunk_merge.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zud/client/error.hpp"
#include "zud/client/keyed_records.hpp"
#include "zud/client/records.hpp"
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

// ListBoreholes: boreholes by id.
using BoreholeMap = KeyedRecords<proto::Borehole, &proto::Borehole::id>;
using collect_boreholes = collect_keyed_records<proto::Borehole, &proto::Borehole::id>;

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

// ListLayers: each Layer by convert_layer.
using collect_layers = collect_converted<proto::Layer, LayerRecord, &convert_layer>;
// ListLayersWithPath: each LayerWithPath by convert_layer_with_path.
using collect_layers_with_path = collect_converted<proto::LayerWithPath, LayerWithPathRecord, &convert_layer_with_path>;

// ListBoreholesByFilter: the ids in arrival order.
using collect_borehole_ids = collect_list<proto::BoreholeId>;
// ListBoreholeTranslations: the translations in arrival order.
using collect_borehole_translations = collect_list<proto::BoreholeTranslation>;
// ListLayerTranslations: the translations by layer id.
using collect_layer_translations = collect_keyed_records<proto::LayerTranslation, &proto::LayerTranslation::layer_id>;

// GetBoreholeCount: the count of the response.
class collect_borehole_count {
 public:
  using Value = std::uint64_t;

  void add(proto::BoreholeCountResponse response) { count_ = response.count; }
  Value finish() && { return count_; }

 private:
  Value count_ = 0;
};

// ListSupportedLanguages: the languages of the response, as sent.
class collect_supported_languages {
 public:
  using Value = std::vector<std::string>;

  void add(proto::GetSupportedLanguagesResponse response) { languages_ = std::move(response.language); }
  Value finish() && { return std::move(languages_); }

 private:
  Value languages_;
};

}  // namespace zud::client
