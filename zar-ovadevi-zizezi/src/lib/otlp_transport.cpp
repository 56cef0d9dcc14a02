#include "zar_ovadevi_zizezi/otlp_transport.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <condition_variable>
#include <mutex>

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
struct Pending {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  zur_erovur::OtlpCallResult result;
};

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
    auto pending = std::make_shared<Pending>();
    GrpcRequest grpc{path, std::string(request), {}};
    for (const auto& [k, v] : metadata) grpc.metadata.emplace_back(k, v);
    // The call runs on the exporter's one-thread runtime, which also keeps
    // the channel; a call that outlives its timeout finishes there unseen.
    asio::co_spawn(runtime_->executor(), run_call(runtime_, state_, std::move(grpc), pending), asio::detached);
    std::unique_lock lock(pending->mutex);
    if (!pending->done_cv.wait_for(lock, timeout, [&] { return pending->done; }))
      return {false, static_cast<int>(StatusCode::DeadlineExceeded), "export timed out"};
    return pending->result;
  }

 private:
  struct State {
    std::string endpoint;
    std::optional<Channel> channel;  // touched only on the runtime's one thread
  };

  static asio::awaitable<void> run_call(std::shared_ptr<Runtime> runtime, std::shared_ptr<State> state,
                                        GrpcRequest request, std::shared_ptr<Pending> pending) {
    zur_erovur::OtlpCallResult result;
    if (!state->channel) {
      auto channel = co_await create_endpoint_channel(runtime, state->endpoint);
      if (channel) state->channel.emplace(std::move(channel).value());
      else result = {false, -1, channel.report().message()};
    }
    if (state->channel) {
      ExporterChannelService service(*state->channel);
      auto answer = co_await grpc_unary(service, std::move(request));
      if (std::holds_alternative<std::string>(answer)) {
        result = {true, 0, {}};
      } else {
        const Status& status = std::get<Status>(answer);
        result = {status.code == StatusCode::Ok, static_cast<int>(status.code), status.message};
      }
    }
    std::lock_guard lock(pending->mutex);
    pending->result = std::move(result);
    pending->done = true;
    pending->done_cv.notify_all();
  }

  std::shared_ptr<Runtime> runtime_;  // created at the first export, never shut down
  std::shared_ptr<State> state_;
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
