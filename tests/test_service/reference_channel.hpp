// A channel of the reference gRPC client library to a service over TLS.
#pragma once

#include <grpcpp/grpcpp.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/process.hpp"

namespace zud::testing {

// Trusts the CA in `ca_file` and takes messages of any size. A connection attempt that
// failed is not retried in the background: a retry still starting while the process
// exits would race with OpenSSL's cleanup at exit.
inline std::shared_ptr<grpc::Channel> reference_channel(std::uint16_t port, const std::string& ca_file,
                                                        const std::string& host = "localhost",
                                                        grpc::ChannelArguments args = {}) {
  grpc::SslCredentialsOptions ssl;
  ssl.pem_root_certs = read_file(ca_file);
  args.SetMaxReceiveMessageSize(-1);
  constexpr int kNoRetry = 60 * 60 * 1000;
  args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, kNoRetry);
  args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, kNoRetry);
  return grpc::CreateCustomChannel(host + ":" + std::to_string(port), grpc::SslCredentials(ssl), args);
}

}  // namespace zud::testing
