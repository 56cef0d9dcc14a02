/*
 * Two borehole queries. list_boreholes hands its server stream to collect_stream, which folds each
 * response into a BoreholeMap through CollectBoreholes. get_borehole_count makes one unary call
 * and returns its count, or passes the call's Error on unchanged.
 */
#include "zud/client/borehole_calls.hpp"

#include "zud/proto/methods.hpp"

namespace zud::client {

asio::awaitable<Result<BoreholeMap>> list_boreholes(BoreholeClient& client, proto::ListBoreholesRequest request) {
  co_return co_await collect_stream<proto::methods::ListBoreholes>(client, std::move(request), CollectBoreholes{});
}

asio::awaitable<Result<std::uint64_t>> get_borehole_count(BoreholeClient& client,
                                                          proto::GetBoreholeCountRequest request) {
  auto response = co_await client.unary<proto::methods::GetBoreholeCount>(std::move(request));
  if (auto* error = std::get_if<Error>(&response)) co_return std::move(*error);
  co_return std::get<proto::BoreholeCountResponse>(response).count;
}

}  // namespace zud::client
