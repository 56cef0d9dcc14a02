// Stream collectors: each gathers the messages of one server stream, in
// arrival order, into the value that the operation returns. A collector sees
// only messages of a stream that has not failed; the call drops it whole when
// the stream ends with an error status.
//
// A collector has
//   using Item = <stream message>;  using Value = <result>;
//   void add(Item item);            Value finish() &&;
#pragma once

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
  using Item = proto::Borehole;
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

}  // namespace zud::client
