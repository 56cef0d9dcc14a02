// The collectors of the operations (see collect.hpp for what a collector is).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zud/client/error.hpp"
#include "zud/client/records.hpp"
#include "zud/client/sorted_map.hpp"
#include "zud/proto/messages.hpp"

namespace zud::client {

// Messages in arrival order.
template <class Item>
class CollectList {
 public:
  using Value = std::vector<Item>;

  void add(Item item) { items_.push_back(std::move(item)); }
  Value finish() && { return std::move(items_); }

 private:
  Value items_;
};

// Messages keyed by their text member `Key`, in byte order of the keys. A
// later message with a key already seen replaces the stored one whole; the
// entry keeps its place and its key.
template <class Item, std::string Item::*Key>
class CollectKeyedRecords {
 public:
  using Value = SortedMap<Item>;

  void add(Item item) { insert_replacing(map_, item.*Key, std::move(item)); }
  Value finish() && { return std::move(map_); }

 private:
  Value map_;
};

// ListBoreholes: boreholes by id.
using BoreholeMap = SortedMap<proto::Borehole>;
using CollectBoreholes = CollectKeyedRecords<proto::Borehole, &proto::Borehole::id>;

// GetBoreholeMetadata: each borehole's converted metadata by id, none for an
// empty list. A later message with an id already seen replaces the list; a
// value that cannot be converted ends the call with its Error.
using BoreholeMetadataMap = SortedMap<std::optional<std::vector<BoreholeMetadataEntry>>>;

class CollectBoreholeMetadata {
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
class CollectCount {
 public:
  using Value = std::uint64_t;

  void add(proto::BoreholeCountResponse response) { count_ = response.count; }
  Value finish() && { return count_; }

 private:
  Value count_ = 0;
};

// ListSupportedLanguages: the languages of the response, as sent.
class CollectLanguages {
 public:
  using Value = std::vector<std::string>;

  void add(proto::GetSupportedLanguagesResponse response) { languages_ = std::move(response.language); }
  Value finish() && { return std::move(languages_); }

 private:
  Value languages_;
};

}  // namespace zud::client
