// Export benchmark client as a user would write it without our module: the
// gRPC C++ generated stub reading the ExportLas stream and appending each data
// piece to DIR/borehole-las-export.zip with an ofstream.
//   export_client_grpc HOST PORT CERT DIR
// Prints "<wall ms> <baseline KiB> <peak KiB>" as export_client_capi does.
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "rss.h"
#include "support/reference_channel.hpp"
#include "zud_adevoded.grpc.pb.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: export_client_grpc HOST PORT CERT DIR\n";
    return 2;
  }
  auto channel = zud::testing::reference_channel(argv[1], argv[2], argv[3]);
  auto stub = zud_adevoded::BoreholeService::NewStub(channel);
  if (!channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(30))) {
    std::cerr << "export_client_grpc: cannot connect\n";
    return 1;
  }

  zud_adevoded::ExportLasRequest request;
  auto* item = request.add_requested_data();
  item->set_borehole_id("bench");
  item->set_include_strat(true);
  item->set_include_litho(true);
  item->add_include_logs("GR");
  request.mutable_credentials()->set_kiv_user("bench");
  request.set_default_step(0.1);

  if (reset_peak() != 0) std::cerr << "export_client_grpc: cannot restart the peak; it counts from the start\n";
  const long baseline = status_kib("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  std::ofstream out(std::string(argv[4]) + "/borehole-las-export.zip", std::ios::binary | std::ios::trunc);
  grpc::ClientContext context;
  auto reader = stub->ExportLas(&context, request);
  zud_adevoded::ExportLasResponseChunk chunk;
  std::size_t metadata = 0;
  while (reader->Read(&chunk)) {
    if (chunk.has_data()) out.write(chunk.data().data(), static_cast<std::streamsize>(chunk.data().size()));
    if (chunk.has_metadata() || chunk.has_missing_las_export()) ++metadata;
  }
  const grpc::Status status = reader->Finish();
  out.close();
  const auto end = std::chrono::steady_clock::now();
  const long peak = status_kib("VmHWM");
  if (!status.ok()) {
    std::cerr << "export_client_grpc: status " << status.error_code() << ": " << status.error_message() << "\n";
    return 1;
  }
  if (!out) {
    std::cerr << "export_client_grpc: cannot write the archive\n";
    return 1;
  }
  std::printf("%.3f %ld %ld\n", std::chrono::duration<double, std::milli>(end - start).count(), baseline, peak);
  return 0;
}
