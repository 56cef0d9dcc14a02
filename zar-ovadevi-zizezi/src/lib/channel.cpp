/*
 * Opens a channel by running a plan's first connection attempt and wrapping the result in a
 * ChannelCore that every copy of the channel shares. Readiness checks replace a connection that is
 * gone with one fresh attempt, and calls submit a stream state to the current connection or fail
 * that stream at once. A ResponseStream abandons its state when it is destroyed or overwritten.
 * The traced channel writes trace-context headers into each request before passing it on.
 */
#include "zar_ovadevi_zizezi/channel.hpp"
#include "zar_ovadevi_zizezi/status.hpp"

#include "channel_core.hpp"
#include "channel_plan.hpp"
#include "stream_state.hpp"
#include "zur_erovur/trace_context.hpp"
#include "zur_erovur/tracing.hpp"

namespace zar_ovadevi_zizezi {

namespace detail {

namespace {
// One DEBUG event with the whole chain of a failed connection attempt, so
// LOGGING=zar_ovadevi_zizezi=debug tells why a creation or reconnection
// failed. No cause carries a proxy password or an authorization value; a
// cause may carry a peer's bytes (a proxy's status line), which are escaped
// so that they cannot drive the reader's terminal.
void log_failed_attempt(const Report& report) {
  // Joins the top-level text and the causes with ": ", each part escaped, e.g. "transport error:
  // invalid server name: x".
  std::string chain;
  append_debug_escaped(chain, report.message());
  for (const auto& cause : report.causes()) {
    chain += ": ";
    append_debug_escaped(chain, cause);
  }
  ZE_EVENT(zur_erovur::Level::Debug, "zar_ovadevi_zizezi", "Connection attempt failed",
           ({{"error", zur_erovur::Debug{std::move(chain)}},
             {"location", std::string(report.where().file_name()) + ":" + std::to_string(report.where().line())}}));
}
}  // namespace

// ---------------------------------------------------------------- ChannelCore

ChannelCore::~ChannelCore() {
  // Runs when the last channel sharing this core is released, so the connection is closed with it.
  if (connection_) connection_->close();
}

std::shared_ptr<Http2Connection> ChannelCore::current() const {
  // The mutex guards connection_ against the swap in poll_ready running on another call.
  std::lock_guard lock(mutex_);
  return connection_;
}

asio::awaitable<std::optional<Report>> ChannelCore::poll_ready() {
  // A shut-down runtime is reported without trying to connect.
  if (runtime_->is_shut_down()) co_return Report("the runtime is shut down");
  if (auto conn = current(); conn && conn->usable()) co_return std::nullopt;
  // The connection is gone: one fresh attempt for this call.
  auto fresh = co_await connect(runtime_->context(), plan_);
  // On failure connection_ is left unchanged, so the next readiness check tries again.
  if (!fresh) {
    log_failed_attempt(fresh.report());
    co_return std::move(fresh).report();
  }
  std::shared_ptr<Http2Connection> surplus;
  {
    std::lock_guard lock(mutex_);
    // Two calls can find the connection gone and both connect; the one that finds a usable
    // connection already installed keeps that one and discards its own, and otherwise it installs
    // its own and the old one becomes surplus.
    if (connection_ && connection_->usable()) {
      surplus = std::move(fresh).value();  // another call reconnected meanwhile
    } else {
      surplus = std::exchange(connection_, std::move(fresh).value());
    }
  }
  // Closing happens after the lock is released.
  if (surplus) surplus->close();
  co_return std::nullopt;
}

// Never connects: reconnection happens only in poll_ready. Failures here go into the stream, and
// the caller sees them when it awaits the response.
ResponseStream ChannelCore::call(HttpRequest request) {
  auto state = std::make_shared<StreamState>(runtime_->executor(), std::move(request));
  auto conn = current();
  if (runtime_->is_shut_down()) {
    state->deliver_failure("the runtime is shut down");
  } else if (!conn) {
    state->deliver_failure("connection lost: not connected");
  } else {
    conn->submit(state);
  }
  return ResponseStream(std::move(state));
}

// A failed plan (certificate, URI, server name, TLS or proxy) is logged and returned the same way
// as a failed connection.
asio::awaitable<Outcome<Channel>> open_channel(std::shared_ptr<Runtime> runtime, Outcome<ConnectPlan> plan) {
  if (!plan) {
    log_failed_attempt(plan.report());
    co_return std::move(plan).report();
  }
  auto connection = co_await connect(runtime->context(), plan.value());
  if (!connection) {
    log_failed_attempt(connection.report());
    co_return std::move(connection).report();
  }
  // The plan moves into the core, where poll_ready reuses it for later attempts.
  co_return Channel(
      std::make_shared<ChannelCore>(std::move(runtime), std::move(plan).value(), std::move(connection).value()));
}

}  // namespace detail

// ------------------------------------------------------------ ResponseStream

ResponseStream::ResponseStream(std::shared_ptr<detail::StreamState> state) : state_(std::move(state)) {}
ResponseStream::ResponseStream(ResponseStream&& other) noexcept = default;
// The stream being overwritten is abandoned before it takes the other's state.
ResponseStream& ResponseStream::operator=(ResponseStream&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}
// A moved-from stream holds no state, so cancel does nothing for it.
ResponseStream::~ResponseStream() { cancel(); }

void ResponseStream::cancel() {
  if (state_) state_->abandon();
}

asio::awaitable<Outcome<ResponseHead>> ResponseStream::head() { return state_->head(); }
asio::awaitable<BodyEvent> ResponseStream::next() { return state_->next(); }

// ------------------------------------------------------------------- Channel

asio::awaitable<std::optional<Report>> Channel::poll_ready() { return core_->poll_ready(); }
ResponseStream Channel::call(HttpRequest request) { return core_->call(std::move(request)); }

asio::awaitable<std::optional<Report>> TracedChannel::poll_ready() { return channel_.poll_ready(); }
ResponseStream TracedChannel::call(HttpRequest request) {
  // Each injected header replaces every request header with the same name, so a caller's value is
  // never sent twice.
  zur_erovur::inject_trace_context([&](std::string_view name, std::string_view value) {
    auto& headers = request.headers;
    std::erase_if(headers, [&](const Header& h) { return h.first == name; });
    headers.emplace_back(name, value);
  });
  return channel_.call(std::move(request));
}
// The clone wraps a copy of the same channel, so it shares the core and its connection.
std::unique_ptr<ChannelService> TracedChannel::clone_box() const { return std::make_unique<TracedChannel>(channel_); }

asio::awaitable<std::optional<Report>> DirectChannel::poll_ready() { return channel_.poll_ready(); }
ResponseStream DirectChannel::call(HttpRequest request) { return channel_.call(std::move(request)); }
std::unique_ptr<ChannelService> DirectChannel::clone_box() const { return std::make_unique<DirectChannel>(channel_); }

// ------------------------------------------------------------ create_channel

asio::awaitable<Outcome<Channel>> create_channel(std::shared_ptr<Runtime> runtime, std::string_view host,
                                                 std::uint16_t port, std::optional<std::string_view> cert_file,
                                                 ProxyConfig proxy) {
  // Planning errors reach open_channel as a failed Outcome, so they are logged in one place.
  co_return co_await detail::open_channel(std::move(runtime),
                                          detail::plan_service_channel(host, port, cert_file, std::move(proxy)));
}

asio::awaitable<Outcome<Channel>> create_endpoint_channel(std::shared_ptr<Runtime> runtime, std::string_view endpoint) {
  // Endpoint channels have no proxy and no certificate file.
  co_return co_await detail::open_channel(std::move(runtime), detail::plan_endpoint_channel(endpoint));
}

}  // namespace zar_ovadevi_zizezi
