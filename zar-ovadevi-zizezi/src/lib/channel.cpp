#include "zar_ovadevi_zizezi/channel.hpp"

#include <mutex>

#include "connect.hpp"
#include "zar_ovadevi_zizezi/certificate.hpp"
#include "zar_ovadevi_zizezi/proxy_resolve.hpp"
#include "zar_ovadevi_zizezi/uri.hpp"
#include "zur_erovur/trace_context.hpp"
#include "zur_erovur/tracing.hpp"

namespace zar_ovadevi_zizezi {

namespace detail {

namespace {
// One DEBUG event with the whole chain of a failed connection attempt, so
// LOGGING=zar_ovadevi_zizezi=debug tells why a creation or reconnection
// failed. No cause carries a proxy password or an authorization value.
void log_failed_attempt(const Report& report) {
  std::string chain = report.message();
  for (const auto& cause : report.causes()) chain += ": " + cause;
  ZE_EVENT(zur_erovur::Level::Debug, "zar_ovadevi_zizezi", "Connection attempt failed",
           ({{"error", zur_erovur::Debug{std::move(chain)}},
             {"location", std::string(report.where().file_name()) + ":" + std::to_string(report.where().line())}}));
}
}  // namespace

class ChannelCore {
 public:
  ChannelCore(std::shared_ptr<Runtime> runtime, ConnectPlan plan, std::shared_ptr<Http2Connection> connection)
      : runtime_(std::move(runtime)), plan_(std::move(plan)), connection_(std::move(connection)) {}
  ~ChannelCore() {
    if (connection_) connection_->close();
  }

  std::shared_ptr<Http2Connection> current() const {
    std::lock_guard lock(mutex_);
    return connection_;
  }

  asio::awaitable<std::optional<Report>> poll_ready() {
    if (runtime_->is_shut_down()) co_return Report("the runtime is shut down");
    if (auto conn = current(); conn && conn->usable()) co_return std::nullopt;
    // The connection is gone: one fresh attempt for this call.
    auto fresh = co_await connect(runtime_->context(), plan_);
    if (!fresh) {
      log_failed_attempt(fresh.report());
      co_return std::move(fresh).report();
    }
    std::shared_ptr<Http2Connection> surplus;
    {
      std::lock_guard lock(mutex_);
      if (connection_ && connection_->usable()) {
        surplus = std::move(fresh).value();  // another call reconnected meanwhile
      } else {
        surplus = std::exchange(connection_, std::move(fresh).value());
      }
    }
    if (surplus) surplus->close();
    co_return std::nullopt;
  }

  ResponseStream call(HttpRequest request) {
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

  void disconnect() {
    if (auto conn = current()) conn->close();
  }

  const ConnectPlan& plan() const { return plan_; }

 private:
  std::shared_ptr<Runtime> runtime_;  // first: released last
  ConnectPlan plan_;
  mutable std::mutex mutex_;
  std::shared_ptr<Http2Connection> connection_;
};

}  // namespace detail

// ------------------------------------------------------------ ResponseStream

ResponseStream::ResponseStream(std::shared_ptr<detail::StreamState> state) : state_(std::move(state)) {}
ResponseStream::ResponseStream(ResponseStream&& other) noexcept = default;
ResponseStream& ResponseStream::operator=(ResponseStream&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}
ResponseStream::~ResponseStream() { cancel(); }

void ResponseStream::cancel() {
  if (state_) state_->abandon();
}

asio::awaitable<Outcome<ResponseHead>> ResponseStream::head() { return state_->head(); }
asio::awaitable<BodyEvent> ResponseStream::next() { return state_->next(); }

// ------------------------------------------------------------------- Channel

asio::awaitable<std::optional<Report>> Channel::poll_ready() { return core_->poll_ready(); }
ResponseStream Channel::call(HttpRequest request) { return core_->call(std::move(request)); }
const std::string& Channel::scheme() const { return core_->plan().scheme; }
const std::string& Channel::authority() const { return core_->plan().authority; }
bool Channel::is_connected() const {
  auto conn = core_->current();
  return conn && conn->usable();
}
void Channel::disconnect_for_test() { core_->disconnect(); }

asio::awaitable<std::optional<Report>> TracedChannel::poll_ready() { return channel_.poll_ready(); }
ResponseStream TracedChannel::call(HttpRequest request) {
  zur_erovur::inject_trace_context([&](std::string_view name, std::string_view value) {
    auto& headers = request.headers;
    std::erase_if(headers, [&](const Header& h) { return h.first == name; });
    headers.emplace_back(name, value);
  });
  return channel_.call(std::move(request));
}
std::unique_ptr<ChannelService> TracedChannel::clone_box() const { return std::make_unique<TracedChannel>(channel_); }

asio::awaitable<std::optional<Report>> DirectChannel::poll_ready() { return channel_.poll_ready(); }
ResponseStream DirectChannel::call(HttpRequest request) { return channel_.call(std::move(request)); }
std::unique_ptr<ChannelService> DirectChannel::clone_box() const { return std::make_unique<DirectChannel>(channel_); }

// ------------------------------------------------------------ create_channel

namespace {

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

// The proxy's part of the plan; a failure is the top-level text of the report.
Outcome<detail::ProxyPlan> plan_proxy(const Proxy& proxy) {
  const std::string& dst = std::visit([](const auto& p) -> const std::string& { return p.dst; }, proxy);
  auto uri = Uri::parse(dst);
  if (!uri) return std::move(uri).report();
  detail::ProxyPlan plan;
  plan.has_scheme = uri.value().has_scheme();
  plan.host = std::string(uri.value().host_unbracketed());
  plan.port = uri.value().port_or_default();
  if (std::holds_alternative<SocksV4>(proxy)) {
    plan.kind = detail::ProxyPlan::Kind::Socks4;
  } else if (auto* s5 = std::get_if<SocksV5>(&proxy)) {
    plan.kind = detail::ProxyPlan::Kind::Socks5;
    plan.socks_auth = s5->auth;
  } else {
    const auto& tunnel = std::get<Tunnel>(proxy);
    plan.kind = detail::ProxyPlan::Kind::Tunnel;
    if (tunnel.auth) {
      if (!is_valid_header_value(*tunnel.auth)) return Report("failed to parse header value");
      plan.tunnel_auth = tunnel.auth;
    }
  }
  return plan;
}

asio::awaitable<Outcome<Channel>> connect_plan(std::shared_ptr<Runtime> runtime, detail::ConnectPlan plan) {
  auto connection = co_await detail::connect(runtime->context(), plan);
  if (!connection) co_return std::move(connection).report();
  co_return Channel(std::make_shared<detail::ChannelCore>(std::move(runtime), std::move(plan),
                                                          std::move(connection).value()));
}


asio::awaitable<Outcome<Channel>> build_channel(std::shared_ptr<Runtime> runtime, std::string_view host,
                                                std::uint16_t port, std::optional<std::string_view> cert_file,
                                                ProxyConfig proxy) {
  // Trusted roots: the certificate file's, or the system's.
  std::optional<std::string> pem;
  if (cert_file) {
    auto loaded = load_certificate(*cert_file);
    if (!loaded) co_return std::move(loaded).report();
    pem = std::move(loaded).value();
  }
  const std::string endpoint = "https://" + std::string(host) + ":" + std::to_string(port);
  std::optional<Proxy> chosen = resolve_proxy(std::move(proxy), endpoint);

  auto uri = Uri::parse(endpoint);
  if (!uri) co_return std::move(uri).report();
  if (!detail::is_valid_server_name(host)) {
    co_return Report("transport error").with_cause("invalid server name: " + std::string(host));
  }
  auto tls = detail::make_tls_context(pem);
  if (!tls) co_return std::move(tls).report();

  detail::ConnectPlan plan;
  plan.scheme = "https";
  plan.host = std::string(host);
  plan.connect_host = std::string(uri.value().host_unbracketed());
  plan.port = port;
  plan.authority = std::string(host) + ":" + std::to_string(port);
  plan.tls = std::move(tls).value();
  if (chosen) {
    ZE_EVENT(zur_erovur::Level::Debug, "zar_ovadevi_zizezi", "Use a proxy",
             ({{"proxy", zur_erovur::Debug{format_proxy_debug(*chosen)}}}));
    auto proxy_plan = plan_proxy(*chosen);
    if (!proxy_plan) co_return std::move(proxy_plan).report();
    plan.proxy = std::move(proxy_plan).value();
  }
  co_return co_await connect_plan(std::move(runtime), std::move(plan));
}

asio::awaitable<Outcome<Channel>> build_endpoint_channel(std::shared_ptr<Runtime> runtime, std::string_view endpoint) {
  auto uri = Uri::parse(endpoint);
  if (!uri) co_return std::move(uri).report();
  const Uri& u = uri.value();
  if (u.scheme() != "http" && u.scheme() != "https") {
    co_return Report("transport error").with_cause("unsupported endpoint scheme: " + u.scheme());
  }
  detail::ConnectPlan plan;
  plan.scheme = u.scheme();
  plan.host = std::string(u.host());
  plan.connect_host = std::string(u.host_unbracketed());
  plan.port = u.port_or_default();
  plan.authority = std::string(u.host()) + ":" + std::to_string(plan.port);
  if (plan.scheme == "https") {
    if (!detail::is_valid_server_name(plan.connect_host)) {
      co_return Report("transport error").with_cause("invalid server name: " + plan.host);
    }
    plan.host = plan.connect_host;
    auto tls = detail::make_tls_context(std::nullopt);
    if (!tls) co_return std::move(tls).report();
    plan.tls = std::move(tls).value();
  }
  co_return co_await connect_plan(std::move(runtime), std::move(plan));
}

}  // namespace

asio::awaitable<Outcome<Channel>> create_channel(std::shared_ptr<Runtime> runtime, std::string_view host,
                                                 std::uint16_t port, std::optional<std::string_view> cert_file,
                                                 ProxyConfig proxy) {
  auto channel = co_await build_channel(std::move(runtime), host, port, cert_file, std::move(proxy));
  if (!channel) detail::log_failed_attempt(channel.report());
  co_return channel;
}

asio::awaitable<Outcome<Channel>> create_endpoint_channel(std::shared_ptr<Runtime> runtime, std::string_view endpoint) {
  auto channel = co_await build_endpoint_channel(std::move(runtime), endpoint);
  if (!channel) detail::log_failed_attempt(channel.report());
  co_return channel;
}

}  // namespace zar_ovadevi_zizezi
