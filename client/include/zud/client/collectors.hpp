// The collectors of the operations (see collect.hpp for what a collector is).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
