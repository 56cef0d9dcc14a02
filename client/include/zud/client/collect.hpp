// One call of a method, gathered by a collector into the operation's value.
//
// A collector has
//   using Value = <result>;
//   add(Method::Response&&)  returning void, or std::optional<Error>: an Error
//                            stops the call and becomes its result;
//   finish() &&              returning Value, or Result<Value>.
// It sees only messages of a call that has not failed: a failing status drops
// everything gathered, and finish runs only after the call ended with OK.
// A unary call hands its one response to `add`.
//
// The collectors live in collectors/: generic.hpp holds the building blocks,
// and each group of operations has its own header (boreholes, layers, logs,
// translations).
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "zud/client/borehole_client.hpp"
#include "zud/client/error.hpp"
#include "zud/proto/methods.hpp"

namespace zud::client {

namespace detail {

template <class Collector, class Item>
std::optional<Error> add_to(Collector& collector, Item&& item) {
  if constexpr (std::is_void_v<decltype(collector.add(std::forward<Item>(item)))>) {
    collector.add(std::forward<Item>(item));
    return std::nullopt;
  } else {
    return collector.add(std::forward<Item>(item));
  }
}

}  // namespace detail

template <class Method, class Collector>
asio::awaitable<Result<typename Collector::Value>> collect(BoreholeClient& client, typename Method::Request request,
                                                           Collector collector) {
  if constexpr (Method::kind == proto::MethodKind::Unary) {
    auto response = co_await client.unary<Method>(std::move(request));
    if (auto* error = std::get_if<Error>(&response)) co_return std::move(*error);
    if (auto error = detail::add_to(collector, std::move(std::get<typename Method::Response>(response)))) {
      co_return std::move(*error);
    }
  } else {
    auto error = co_await client.server_streaming<Method>(
        std::move(request),
        [&collector](typename Method::Response&& item) { return detail::add_to(collector, std::move(item)); });
    if (error) co_return std::move(*error);
  }
  co_return std::move(collector).finish();
}

}  // namespace zud::client
