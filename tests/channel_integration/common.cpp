/*
 * Helpers for the channel integration tests. They provide a shared certificate set, the C API's
 * last error as a string, and JSON error texts. They create clients through the C API, run the two
 * borehole calls to completion on a client's own runtime, and hand-encode response messages.
 */
#include "common.hpp"

#include <cstring>

namespace integration {

namespace net = zar_ovadevi_zizezi;
namespace proto = zud::proto;

const zud::testing::TestPki& pki() {
  // Built on first use and kept for the whole process, so every test shares one set of
  // certificates.
  static zud::testing::TestPki p;
  return p;
}

std::string last_error() {
  const char* e = api_last_error();
  // A null error pointer becomes the empty string.
  return e ? e : "";
}

std::string error_json(const std::string& kind, const std::string& message) {
  // Kind and message go in verbatim: error_json("Internal", "transport error") gives
  // {"kind":"Internal","message":"transport error"}.
  return R"({"kind":")" + kind + R"(","message":")" + message + "\"}";
}

Client create(const std::string& host, std::uint16_t port, const std::optional<std::string>& cert_file,
              const char* proxy_json) {
  return Client(api_create_client(host.c_str(), port, cert_file ? cert_file->c_str() : nullptr, proxy_json));
}

std::variant<std::uint64_t, zud::client::Error> count(ClientHandle& client) {
  auto r = net::run_on_runtime(*client.runtime,
                               client.client->unary<proto::methods::GetBoreholeCount>(proto::GetBoreholeCountRequest{}));
  if (auto* e = std::get_if<zud::client::Error>(&r)) return *e;
  return std::get<proto::BoreholeCountResponse>(r).count;
}

Listed list(ClientHandle& client) {
  Listed out;
  out.error = net::run_on_runtime(
      *client.runtime, client.client->server_streaming<proto::methods::ListBoreholes>(
                           proto::ListBoreholesRequest{}, [&](proto::Borehole&& b) { out.ids.push_back(b.id); }));
  return out;
}

namespace {

void varint(std::uint64_t v, std::string& out) {
  // Base-128, low seven bits first, with the high bit set on every byte but the last: 300 gives
  // 0xAC then 0x02.
  for (; v >= 0x80; v >>= 7) out += static_cast<char>((v & 0x7f) | 0x80);
  out += static_cast<char>(v);
}

}  // namespace

std::string borehole(const std::string& id) {
  // id (1), srs (6), total_length (7) = 12.5
  std::string out = "\x0a";
  varint(id.size(), out);
  out += id;
  out += "\x32\x09" "EPSG:2056";
  double length = 12.5;
  char bytes[8];
  std::memcpy(bytes, &length, 8);
  out += '\x39';
  out.append(bytes, 8);
  return out;
}

std::string count_message(std::uint64_t n) {
  std::string out = "\x08";
  varint(n, out);
  return out;
}

}  // namespace integration
