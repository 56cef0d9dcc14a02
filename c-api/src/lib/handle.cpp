/*
 * Builds and tears down the C API's client handle. create_client reads every argument before
 * anything starts: host is required, cert_file and proxy are optional, and proxy is JSON text. It
 * then creates a runtime, starts the client on it and wraps both in a ClientHandle. Any failure
 * sets the thread's last error and returns null. Both C entry points run under fault_guard, so a
 * thrown Fault is printed to standard error instead of crossing into C.
 */
#include "handle.hpp"

#include <string>

#include "boundary.hpp"
#include "records/proxy_config.hpp"
#include "zud_adevoded_api.h"

namespace zud::api {
namespace {

namespace net = zar_ovadevi_zizezi;

ClientHandle* create_client(const char* host, std::uint16_t port, const char* cert_file, const char* proxy) {
  auto host_text = read_c_string_argument(host, "host");
  // The first failing argument is the one reported; later arguments are not examined.
  if (auto* error = std::get_if<Error>(&host_text)) {
    set_last_error(std::move(*error));
    return nullptr;
  }
  std::optional<std::string_view> cert;
  if (cert_file != nullptr) {
    auto cert_text = read_c_string_argument(cert_file, "cert_file");
    if (auto* error = std::get_if<Error>(&cert_text)) {
      set_last_error(std::move(*error));
      return nullptr;
    }
    cert = std::get<std::string_view>(cert_text);
  }
  // Without a proxy argument the client is configured with NoProxy.
  net::ProxyConfig config = net::proxy_config::NoProxy{};
  if (proxy != nullptr) {
    auto proxy_text = read_c_string_argument(proxy, "proxy");
    if (auto* error = std::get_if<Error>(&proxy_text)) {
      set_last_error(std::move(*error));
      return nullptr;
    }
    auto read = read_proxy_config_json(std::get<std::string_view>(proxy_text));
    if (!read) {
      set_last_error(Error{ErrorKind::InvalidArgument, "proxy has an unexpected JSON format"});
      return nullptr;
    }
    config = std::move(*read);
  }
  // Only now, with every argument read, does a runtime exist.
  auto runtime = net::Runtime::create();
  if (!runtime) {
    set_last_error(Error{ErrorKind::Internal, runtime.report().message()});
    return nullptr;
  }
  std::shared_ptr<net::Runtime> rt = std::move(runtime).value();
  auto created = client::run_new_on_runtime(rt, std::get<std::string_view>(host_text), port, cert, std::move(config),
                                            /*init_telemetry=*/true);
  if (auto* error = std::get_if<Error>(&created)) {
    // Shut down here because this runtime never reaches a handle whose destructor would do it.
    rt->shutdown();
    rt.reset();
    set_last_error(std::move(*error));
    return nullptr;
  }
  return new ClientHandle(std::move(std::get<client::BoreholeClient>(created)), std::move(rt));
}

void destroy_client(ClientHandle* handle) {
  if (handle == nullptr) return;
  // On the normal path owned deletes the handle at scope end, so ~ClientHandle releases the client
  // and then shuts down and joins the runtime.
  std::unique_ptr<ClientHandle> owned(handle);
  if (net::Runtime::on_worker_thread() || net::Runtime::current() != nullptr) {
    // Joining the workers cannot wait here. The client goes; the runtime is
    // kept (its threads keep running, idle) rather than joined from inside.
    owned->client.reset();
    // Moving the runtime out leaves owned->runtime empty, so when the throw destroys owned the
    // destructor's "if (runtime)" skips shutdown.
    new std::shared_ptr<net::Runtime>(std::move(owned->runtime));
    throw Fault("api_destroy_client called on a thread that drives an asynchronous runtime");
  }
}

}  // namespace
}  // namespace zud::api

extern "C" ClientHandle* api_create_client(const char* host, uint16_t port, const char* cert_file, const char* proxy) {
  return zud::api::fault_guard("api_create_client",
                               [&] { return zud::api::create_client(host, port, cert_file, proxy); });
}

extern "C" void api_destroy_client(ClientHandle* handle) {
  zud::api::fault_guard("api_destroy_client", [&] { zud::api::destroy_client(handle); });
}
