// The borehole queries at the C boundary.
#include "lib/operation.hpp"
#include "records/requests.hpp"
#include "records/responses.hpp"
#include "zud/client/borehole_calls.hpp"
#include "zud_adevoded_api.h"

namespace zud::api {
namespace {

struct ListBoreholes {
  static constexpr const char* name = "list_boreholes";
  using Request = ListBoreholesRequest;
  static auto call(client::BoreholeClient& client, Request request) {
    return client::list_boreholes(client, to_message(std::move(request)));
  }
  // {"<id>": <borehole>, ...} in key order.
  static void write(json::Writer& w, const client::BoreholeMap& boreholes) {
    w.begin_object();
    for (const auto& [id, borehole] : boreholes) {
      w.key(id);
      write_borehole_json(w, borehole);
    }
    w.end_object();
  }
};

struct GetBoreholeCount {
  static constexpr const char* name = "get_borehole_count";
  using Request = GetBoreholeCountRequest;
  static auto call(client::BoreholeClient& client, Request request) {
    return client::get_borehole_count(client, to_message(std::move(request)));
  }
  static void write(json::Writer& w, const std::uint64_t& count) { w.unsigned_integer(count); }
};

}  // namespace
}  // namespace zud::api

extern "C" char* api_list_boreholes(ClientHandle* handle, const char* params) {
  return zud::api::run_operation<zud::api::ListBoreholes>("api_list_boreholes", handle, params);
}

extern "C" char* api_get_borehole_count(ClientHandle* handle, const char* params) {
  return zud::api::run_operation<zud::api::GetBoreholeCount>("api_get_borehole_count", handle, params);
}
