// Shared pieces of the integration tests: certificates, clients made through
// the C API, and calls run on a client's runtime.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "lib/handle.hpp"
#include "support/api_text.hpp"
#include "support/certs.hpp"
#include "support/service.hpp"
#include "zud/proto/methods.hpp"
#include "zud_adevoded_api.h"

namespace integration {

const zud::testing::TestPki& pki();

using zud::testing::error_json;
using zud::testing::last_error;

struct HandleDeleter {
  void operator()(ClientHandle* h) const { api_destroy_client(h); }
};
using Client = std::unique_ptr<ClientHandle, HandleDeleter>;

// api_create_client; null with the last error when it fails.
Client create(const std::string& host, std::uint16_t port, const std::optional<std::string>& cert_file,
              const char* proxy_json = nullptr);

// GetBoreholeCount on the client: the count or the error.
std::variant<std::uint64_t, zud::client::Error> count(ClientHandle& client);
// ListBoreholes on the client: the borehole ids in arrival order, and the error that ended the stream.
// `arrived`, if given, sees each id as it comes (on the client's runtime).
struct Listed {
  std::vector<std::string> ids;
  std::optional<zud::client::Error> error;
};
Listed list(ClientHandle& client, const std::function<void(const std::string&)>& arrived = {});

std::string borehole(const std::string& id);  // an encoded Borehole message
std::string count_message(std::uint64_t n);   // an encoded BoreholeCountResponse

}  // namespace integration
