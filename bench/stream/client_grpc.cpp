// Stream benchmark client as a user would write it without our module: the
// gRPC C++ generated stub, libprotobuf parsing, a std::map by identifier and
// libprotobuf's JSON printer for the values.
//   client_grpc HOST PORT CERT [OUT]
// Prints the result's length; with OUT also writes the result there.
#include <google/protobuf/util/json_util.h>
#include <grpcpp/grpcpp.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "support/reference_channel.hpp"
#include "zud_adevoded.grpc.pb.h"

namespace {

void append_json_string(std::string& out, const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xf];
    } else {
      out += ch;
    }
  }
  out += '"';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: client_grpc HOST PORT CERT [OUT]\n";
    return 2;
  }
  auto channel = zud::testing::reference_channel(argv[1], argv[2], argv[3]);
  auto stub = zud_adevoded::BoreholeService::NewStub(channel);

  zud_adevoded::ListBoreholesRequest request;
  request.set_srs("EPSG:2056");
  request.mutable_credentials()->set_kiv_user("bench");
  grpc::ClientContext context;
  auto reader = stub->ListBoreholes(&context, request);
  std::map<std::string, zud_adevoded::Borehole> boreholes;
  zud_adevoded::Borehole message;
  while (reader->Read(&message)) {
    // The identifier is copied out first because the message itself is moved into the map on the
    // next line.
    std::string id = message.id();
    // A later borehole with the same identifier replaces the earlier one, so the map keeps the
    // last one sent per identifier, in byte order of the identifiers.
    boreholes[std::move(id)] = std::move(message);
    // The reused message is reset after the move so that each Read starts from an empty message.
    message.Clear();
  }
  // Finish is called only after Read has returned false, when the stream has ended.
  const grpc::Status status = reader->Finish();
  if (!status.ok()) {
    std::cerr << "client_grpc: status " << status.error_code() << ": " << status.error_message() << "\n";
    return 1;
  }

  google::protobuf::util::JsonPrintOptions options;
  options.preserve_proto_field_names = true;
  // Fields holding default values are printed too, so every object carries the same fields.
  options.always_print_primitive_fields = true;
  std::string result = "{";
  std::string value;
  for (const auto& [id, borehole] : boreholes) {
    // Only the opening brace is there before the first member, so the comma goes before every
    // member but the first.
    if (result.size() > 1) result += ',';
    append_json_string(result, id);
    result += ':';
    value.clear();
    if (!google::protobuf::util::MessageToJsonString(borehole, &value, options).ok()) {
      std::cerr << "client_grpc: JSON printing failed\n";
      return 1;
    }
    result += value;
  }
  result += '}';

  if (argc > 4) {
    std::ofstream out(argv[4], std::ios::binary);
    out << result;
    // The flush fails if opening or writing the file failed.
    if (!out.flush()) {
      std::cerr << "client_grpc: cannot write " << argv[4] << "\n";
      return 1;
    }
  }
  std::printf("%zu\n", result.size());
  return 0;
}
