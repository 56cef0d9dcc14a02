// TLS borehole server for the stream benchmark, on the gRPC C++ server
// library: every ListBoreholes call streams the same N boreholes, either each
// message written and flushed on its own (many small DATA frames) or all
// written with the buffer hint (batched into large frames); the boreholes
// have distinct identifiers or all one.
//   stream_server --cert PEM --key PEM --count N --mode flush|batch [--keys distinct|one]
// Prints the listening port on its first line; exits when stdin closes.
#include <grpcpp/grpcpp.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "boreholes.hpp"
#include "support/files.hpp"
#include "zud_adevoded.grpc.pb.h"

namespace {

class Service final : public zud_adevoded::BoreholeService::Service {
 public:
  Service(std::uint64_t count, bool batch, bool one_key) : batch_(batch) {
    boreholes_.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) boreholes_.push_back(zud::bench::make_borehole(i, one_key));
  }

  grpc::Status ListBoreholes(grpc::ServerContext*, const zud_adevoded::ListBoreholesRequest*,
                             grpc::ServerWriter<zud_adevoded::Borehole>* writer) override {
    grpc::WriteOptions options;
    if (batch_) {
      // Buffered writes complete before they reach the wire; the headers go first on their own.
      options.set_buffer_hint();
      writer->SendInitialMetadata();
    }
    for (const auto& b : boreholes_) {
      if (!writer->Write(b, options)) return grpc::Status::CANCELLED;
    }
    return grpc::Status::OK;
  }

 private:
  bool batch_;
  std::vector<zud_adevoded::Borehole> boreholes_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string cert, key, mode, keys = "distinct";
  std::uint64_t count = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--cert") cert = argv[i + 1];
    else if (flag == "--key") key = argv[i + 1];
    else if (flag == "--count") count = std::strtoull(argv[i + 1], nullptr, 10);
    else if (flag == "--mode") mode = argv[i + 1];
    else if (flag == "--keys") keys = argv[i + 1];
  }
  if (cert.empty() || key.empty() || (mode != "flush" && mode != "batch") || (keys != "distinct" && keys != "one")) {
    std::cerr << "usage: stream_server --cert PEM --key PEM --count N --mode flush|batch [--keys distinct|one]\n";
    return 2;
  }
  Service service(count, mode == "batch", keys == "one");
  grpc::SslServerCredentialsOptions ssl;
  const auto key_pem = zud::testing::file_content(key);
  const auto cert_pem = zud::testing::file_content(cert);
  if (!key_pem || !cert_pem) {
    std::cerr << "stream_server: cannot read " << (key_pem ? cert : key) << "\n";
    return 2;
  }
  ssl.pem_key_cert_pairs.push_back({*key_pem, *cert_pem});
  int port = 0;
  grpc::ServerBuilder builder;
  builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(ssl), &port);
  builder.RegisterService(&service);
  auto server = builder.BuildAndStart();
  if (!server || port == 0) {
    std::cerr << "stream_server: cannot listen\n";
    return 1;
  }
  std::printf("%d\n", port);
  std::fflush(stdout);
  // The driver holds our stdin open while it needs us.
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  std::_Exit(0);
}
