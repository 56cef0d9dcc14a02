/*
 * Helpers shared by the client tests, matching the channel tests' set. Here message bytes come
 * from the shared field encoders, and list can report each id as it arrives. Every call blocks
 * until it ends on the client's own runtime, and the result is unpacked into a plain value or
 * error.
 */
#include "common.hpp"

#include "support/test_bytes.hpp"

namespace integration {

namespace net = zar_ovadevi_zizezi;
namespace proto = zud::proto;

const zud::testing::TestPki& pki() {
  static zud::testing::TestPki p;
  return p;
}

Client create(const std::string& host, std::uint16_t port, const std::optional<std::string>& cert_file,
              const char* proxy_json) {
  return Client(api_create_client(host.c_str(), port, cert_file ? cert_file->c_str() : nullptr, proxy_json));
}

std::variant<std::uint64_t, zud::client::Error> count(ClientHandle& client) {
  auto r = net::run_on_runtime(*client.runtime,
                               client.client->unary<proto::methods::GetBoreholeCount>(proto::GetBoreholeCountRequest{}));
  // An error result is returned as is; otherwise the response's count field is the value.
  if (auto* e = std::get_if<zud::client::Error>(&r)) return *e;
  return std::get<proto::BoreholeCountResponse>(r).count;
}

Listed list(ClientHandle& client, const std::function<void(const std::string&)>& arrived) {
  Listed out;
  out.error = net::run_on_runtime(*client.runtime, client.client->server_streaming<proto::methods::ListBoreholes>(
                                                       proto::ListBoreholesRequest{}, [&](proto::Borehole&& b) {
                                                         out.ids.push_back(b.id);
                                                         // The callback sees the id just stored, so it runs
                                                         // once per message in arrival order.
                                                         if (arrived) arrived(out.ids.back());
                                                       }));
  return out;
}

std::string borehole(const std::string& id) {
  // id (1), srs (6), total_length (7)
  using namespace zud::testing;
  // Fields are concatenated in ascending field number, each built by the shared test encoders.
  return ld(1, id) + ld(6, "EPSG:2056") + double_field(7, 12.5);
}

std::string count_message(std::uint64_t n) { return zud::testing::varint_field(1, n); }

}  // namespace integration
