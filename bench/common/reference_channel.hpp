// The gRPC C++ client a user would otherwise write: a TLS channel trusting the
// CA certificate in a PEM file.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <grpcpp/grpcpp.h>

namespace zud::bench {

inline std::shared_ptr<grpc::Channel> reference_channel(const std::string& host, const std::string& port,
                                                        const std::string& ca_file) {
  std::ifstream in(ca_file, std::ios::binary);
  std::ostringstream pem;
  pem << in.rdbuf();
  grpc::SslCredentialsOptions ssl;
  ssl.pem_root_certs = pem.str();
  return grpc::CreateChannel(host + ":" + port, grpc::SslCredentials(ssl));
}

}  // namespace zud::bench
