/*
 * Builds a BoreholeClient. new_client is a coroutine that enters a tracing span, optionally sets
 * up telemetry, creates a network channel and wraps it in a TracedChannel. run_new_on_runtime
 * drives that coroutine to completion on the given runtime and returns its result.
 */
#include "zud/client/borehole_client.hpp"
#include "zar_ovadevi_zizezi/otlp_transport.hpp"
#include "zur_erovur/telemetry.hpp"
#include "zur_erovur/tracing.hpp"

namespace zud::client {

asio::awaitable<Result<BoreholeClient>> new_client(std::shared_ptr<net::Runtime> runtime, std::string_view host,
                                                   std::uint16_t port, std::optional<std::string_view> cert_file,
                                                   net::ProxyConfig proxy, bool init_telemetry) {
  // The whole constructor runs on the thread that waits for it (see
  // run_on_runtime), so entering the span once covers every resumption.
  const zur_erovur::Span span = zur_erovur::Span::create(zur_erovur::Level::Info, "zud_adevoded_client", "new");
  const auto entered = span.enter();
  if (init_telemetry) {
    net::install_otlp_transport();        // the trace exporter's gRPC transport
    zur_erovur::start_telemetry_once();  // through TELEMETRY_INIT
  }
  auto channel = co_await net::create_channel(std::move(runtime), host, port, cert_file, std::move(proxy));
  // Every channel-creation failure becomes an Internal error that carries the report's message.
  if (!channel) co_return Error{ErrorKind::Internal, channel.report().message()};
  co_return BoreholeClient(std::make_unique<net::TracedChannel>(std::move(channel).value()));
}

Result<BoreholeClient> run_new_on_runtime(const std::shared_ptr<net::Runtime>& runtime, std::string_view host,
                                          std::uint16_t port, std::optional<std::string_view> cert_file,
                                          net::ProxyConfig proxy, bool init_telemetry) {
  // new_client receives its own copy of the shared pointer, which keeps the runtime referenced
  // while the coroutine runs.
  return net::run_on_runtime(*runtime,
                             new_client(runtime, host, port, cert_file, std::move(proxy), init_telemetry));
}

}  // namespace zud::client
