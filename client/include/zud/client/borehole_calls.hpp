// The client calls of the borehole queries.
#pragma once

#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "zud/client/borehole_client.hpp"
#include "zud/client/collectors.hpp"
#include "zud/proto/messages.hpp"

namespace zud::client {

// Drains a server stream of `Method` into `collector`; a failing status
// anywhere drops everything gathered.
template <class Method, class Collector>
asio::awaitable<Result<typename Collector::Value>> collect_stream(BoreholeClient& client,
                                                                  typename Method::Request request,
                                                                  Collector collector) {
  auto error = co_await client.server_streaming<Method>(
      std::move(request), [&collector](typename Method::Response&& item) { collector.add(std::move(item)); });
  if (error) co_return std::move(*error);
  co_return std::move(collector).finish();
}

// ListBoreholes, gathered by CollectBoreholes.
asio::awaitable<Result<BoreholeMap>> list_boreholes(BoreholeClient& client, proto::ListBoreholesRequest request);

// GetBoreholeCount (unary): the count of the first response message.
asio::awaitable<Result<std::uint64_t>> get_borehole_count(BoreholeClient& client,
                                                          proto::GetBoreholeCountRequest request);

}  // namespace zud::client
