// A channel of the reference gRPC client library to a service over TLS, as a
// user of that library makes it: trusting the CA certificates in a PEM file.
#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>
#include <string>

#include "support/files.hpp"

namespace zud::testing {

inline std::shared_ptr<grpc::Channel> reference_channel(const std::string& host, const std::string& port,
                                                        const std::string& ca_file,
                                                        const grpc::ChannelArguments& args = {}) {
  grpc::SslCredentialsOptions ssl;
  ssl.pem_root_certs = read_file(ca_file);
  return grpc::CreateCustomChannel(host + ":" + port, grpc::SslCredentials(ssl), args);
}

// What the tests add to a reference channel's arguments: messages of any size,
// and no background retry of a connection attempt that failed, since a retry
// still starting while the process exits would race with OpenSSL's cleanup at
// exit.
inline grpc::ChannelArguments test_channel_arguments(grpc::ChannelArguments args = {}) {
  args.SetMaxReceiveMessageSize(-1);
  constexpr int kNoRetry = 60 * 60 * 1000;
  args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, kNoRetry);
  args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, kNoRetry);
  return args;
}

}  // namespace zud::testing
