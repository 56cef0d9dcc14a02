// The collectors of the operations (see collect.hpp for what a collector is).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "zud/client/sorted_map.hpp"
#include "zud/proto/messages.hpp"

namespace zud::client {

// ListBoreholes: boreholes keyed by id in byte order.
using BoreholeMap = SortedMap<proto::Borehole>;

// A later borehole with an id already seen replaces the stored one whole; the
// entry keeps its place and its key.
class CollectBoreholes {
 public:
  using Value = BoreholeMap;

  void add(proto::Borehole borehole) {
    auto it = map_.find(borehole.id);
    if (it != map_.end()) {
      it->second = std::move(borehole);
      return;
    }
    std::string key = borehole.id;
    map_.emplace(std::move(key), std::move(borehole));
  }
  BoreholeMap finish() && { return std::move(map_); }

 private:
  BoreholeMap map_;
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

}  // namespace zud::client
