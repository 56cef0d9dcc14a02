// What every copy of a channel shares: the runtime, the plan for reaching the
// service, and the current connection, replaced by one fresh attempt when a
// call finds it gone.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "connect.hpp"
#include "zar_ovadevi_zizezi/channel.hpp"

namespace zar_ovadevi_zizezi::detail {

class ChannelCore {
 public:
  ChannelCore(std::shared_ptr<Runtime> runtime, ConnectPlan plan, std::shared_ptr<Http2Connection> connection)
      : runtime_(std::move(runtime)), plan_(std::move(plan)), connection_(std::move(connection)) {}
  ~ChannelCore();
  ChannelCore(const ChannelCore&) = delete;
  ChannelCore& operator=(const ChannelCore&) = delete;

  std::shared_ptr<Http2Connection> current() const;
  asio::awaitable<std::optional<Report>> poll_ready();
  ResponseStream call(HttpRequest request);

 private:
  std::shared_ptr<Runtime> runtime_;  // first: released last
  ConnectPlan plan_;
  mutable std::mutex mutex_;
  std::shared_ptr<Http2Connection> connection_;
};

// A channel by its plan (see channel_plan.hpp): the first connection attempt.
// A failure, the plan's or the attempt's, is logged as one DEBUG event.
asio::awaitable<Outcome<Channel>> open_channel(std::shared_ptr<Runtime> runtime, Outcome<ConnectPlan> plan);

}  // namespace zar_ovadevi_zizezi::detail
