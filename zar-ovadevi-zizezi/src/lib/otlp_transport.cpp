#include "zar_ovadevi_zizezi/otlp_transport.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "zar_ovadevi_zizezi/channel.hpp"
#include "zar_ovadevi_zizezi/grpc.hpp"
#include "zar_ovadevi_zizezi/runtime.hpp"
#include "zar_ovadevi_zizezi/uri.hpp"
#include "zur_erovur/otlp_transport.hpp"

namespace zar_ovadevi_zizezi {

namespace {

// Passes requests to the channel, keeping only the last "user-agent" entry
// so the exporter's own replaces the call layer's.
class ExporterChannelService final : public ChannelService {
 public:
  explicit ExporterChannelService(Channel channel) : channel_(std::move(channel)) {}
  asio::awaitable<std::optional<Report>> poll_ready() override { return channel_.poll_ready(); }
  ResponseStream call(HttpRequest request) override {
    auto& h = request.headers;
    std::size_t agents = 0;
    for (const auto& [k, v] : h) agents += k == "user-agent";
    for (auto it = h.begin(); agents > 1 && it != h.end();) {
      if (it->first == "user-agent") {
        it = h.erase(it);
        --agents;
      } else {
        ++it;
      }
    }
    return channel_.call(std::move(request));
  }
  std::unique_ptr<ChannelService> clone_box() const override {
    return std::make_unique<ExporterChannelService>(channel_);
  }

 private:
  Channel channel_;
};

// The answer of one export call, handed from the runtime to the waiting thread.
class Pending {
 public:
  void finish(zur_erovur::OtlpCallResult result) {
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
    done_ = true;
    done_cv_.notify_all();
  }
  bool finished() {
    std::lock_guard lock(mutex_);
    return done_;
  }
  std::optional<zur_erovur::OtlpCallResult> wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!done_cv_.wait_for(lock, limit, [&] { return done_; })) return std::nullopt;
    return result_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  zur_erovur::OtlpCallResult result_;
};

// How long the caller waits beyond an export's timeout for the cancelled call
// to wind down (closing its socket) before it gives up waiting.
constexpr std::chrono::milliseconds kWindDown{1000};

zur_erovur::OtlpCallResult timed_out() {
  return {false, static_cast<int>(StatusCode::DeadlineExceeded), "export timed out"};
}

class EndpointTransport final : public zur_erovur::OtlpTransport {
 public:
  explicit EndpointTransport(std::string endpoint) : state_(std::make_shared<State>()) {
    state_->endpoint = std::move(endpoint);
  }

  zur_erovur::OtlpCallResult unary_call(std::string_view path, std::string_view request,
                                        const zur_erovur::OtlpMetadata& metadata,
                                        std::chrono::milliseconds timeout) override {
    if (!runtime_) {
      auto runtime = Runtime::create(1);
      if (!runtime) return {false, -1, runtime.report().message()};
      runtime_ = std::move(runtime).value();
    }
    // One export at a time, its connection attempt included: while a call
    // given up earlier is still winding down, no second one starts beside it.
    if (last_ && !last_->finished()) return {false, -1, "the previous export is still ending"};
    last_ = std::make_shared<Pending>();
    GrpcRequest grpc{path, std::string(request), {}};
    for (const auto& [k, v] : metadata) grpc.metadata.emplace_back(k, v);
    asio::co_spawn(runtime_->executor(), run_call(runtime_, state_, std::move(grpc), timeout, last_), asio::detached);
    // The call ends itself at its timeout; the wait only covers the cancellation.
    return last_->wait_for(timeout + kWindDown).value_or(timed_out());
  }

 private:
  struct State {
    std::string endpoint;
    std::optional<Channel> channel;  // touched only on the runtime's one thread
  };

  // Connects when there is no channel yet, then makes the call.
  static asio::awaitable<zur_erovur::OtlpCallResult> exchange(std::shared_ptr<Runtime> runtime,
                                                              std::shared_ptr<State> state, GrpcRequest request) {
    if (!state->channel) {
      auto channel = co_await create_endpoint_channel(runtime, state->endpoint);
      if (!channel) co_return zur_erovur::OtlpCallResult{false, -1, channel.report().message()};
      state->channel.emplace(std::move(channel).value());
    }
    ExporterChannelService service(*state->channel);
    auto answer = co_await grpc_unary(service, std::move(request));
    if (std::holds_alternative<std::string>(answer)) co_return zur_erovur::OtlpCallResult{true, 0, {}};
    const Status& status = std::get<Status>(answer);
    co_return zur_erovur::OtlpCallResult{status.code == StatusCode::Ok, static_cast<int>(status.code), status.message};
  }

  // The whole export, connecting included, is bounded by `timeout`: at the
  // deadline the exchange is cancelled wherever it waits, and what it opened
  // (a connection attempt, a stream) is closed as it unwinds.
  static asio::awaitable<void> run_call(std::shared_ptr<Runtime> runtime, std::shared_ptr<State> state,
                                        GrpcRequest request, std::chrono::milliseconds timeout,
                                        std::shared_ptr<Pending> pending) {
    using namespace asio::experimental::awaitable_operators;
    zur_erovur::OtlpCallResult result;
    try {
      asio::steady_timer deadline(co_await asio::this_coro::executor, timeout);
      auto first = co_await (exchange(runtime, state, std::move(request)) ||
                             deadline.async_wait(asio::use_awaitable));
      result = first.index() == 0 ? std::get<0>(std::move(first)) : timed_out();
    } catch (const std::exception& e) {
      result = {false, -1, e.what()};
    }
    pending->finish(std::move(result));
  }

  std::shared_ptr<Runtime> runtime_;  // created at the first export, never shut down
  std::shared_ptr<State> state_;
  std::shared_ptr<Pending> last_;     // the latest call, until the next one starts
};

}  // namespace

void install_otlp_transport() {
  zur_erovur::set_otlp_transport_factory(
      [](const std::string& endpoint, std::string& error) -> std::unique_ptr<zur_erovur::OtlpTransport> {
        auto uri = Uri::parse(endpoint);
        if (!uri) {
          error = "invalid endpoint `" + endpoint + "`: " + uri.report().message();
          return nullptr;
        }
        if (uri.value().scheme() != "http" && uri.value().scheme() != "https") {
          error = "invalid endpoint `" + endpoint + "`: unsupported scheme";
          return nullptr;
        }
        return std::make_unique<EndpointTransport>(endpoint);
      });
}

}  // namespace zar_ovadevi_zizezi
