// The borehole queries.
#pragma once

#include "records/requests.hpp"
#include "zud/client/collectors.hpp"
#include "zud/json/writer.hpp"
#include "zud/proto/methods.hpp"

namespace zud::api::ops {

struct list_boreholes {
  using Method = proto::methods::ListBoreholes;
  using Request = ListBoreholesRequest;
  using Collector = client::CollectBoreholes;
  // {"<id>": <borehole>, ...} in key order.
  static void write(json::Writer& w, const client::BoreholeMap& boreholes);
};

struct get_borehole_count {
  using Method = proto::methods::GetBoreholeCount;
  using Request = GetBoreholeCountRequest;
  using Collector = client::CollectCount;
  // The count as a bare number.
  static void write(json::Writer& w, std::uint64_t count) { w.unsigned_integer(count); }
};

}  // namespace zud::api::ops
