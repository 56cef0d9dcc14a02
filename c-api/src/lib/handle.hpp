// The client handle of the C API: the client and the runtime that runs its
// calls. The client is always released before the runtime is shut down.
#pragma once

#include <memory>
#include <optional>

#include "zar_ovadevi_zizezi/runtime.hpp"
#include "zud/client/borehole_client.hpp"

struct ClientHandle {
  std::optional<zud::client::BoreholeClient> client;
  std::shared_ptr<zar_ovadevi_zizezi::Runtime> runtime;

  ClientHandle(zud::client::BoreholeClient c, std::shared_ptr<zar_ovadevi_zizezi::Runtime> r)
      : client(std::move(c)), runtime(std::move(r)) {}
  ClientHandle(const ClientHandle&) = delete;
  ClientHandle& operator=(const ClientHandle&) = delete;
  // Client first (its share of the connection), then the runtime: its
  // workers stop and are joined, its remaining tasks are dropped.
  ~ClientHandle() {
    client.reset();
    if (runtime) runtime->shutdown();
    runtime.reset();
  }
};

namespace zud::api {

inline zar_ovadevi_zizezi::Runtime& handle_runtime(ClientHandle& handle) { return *handle.runtime; }
inline client::BoreholeClient& handle_client(ClientHandle& handle) { return *handle.client; }

}  // namespace zud::api
