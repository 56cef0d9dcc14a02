#include "operations/exports.hpp"

#include <string>
#include <utility>

#include "records/responses.hpp"

namespace zud::api::ops {

namespace {

template <class Result>
void write_result(json::Writer& w, const Result& result) {
  w.begin_object();
  w.key("path_to_zip").string(result.path_to_zip);
  w.key("metadata").begin_array();
  for (const auto& item : result.metadata) write_export_metadata_json(w, item);
  w.end_array();
  if constexpr (requires { result.missing_las_exports; }) write_missing_las_exports_json(w, result.missing_las_exports);
  w.end_object();
}

}  // namespace

boost::asio::awaitable<client::Result<client::ExportLasResult>> export_las::call(client::BoreholeClient& client,
                                                                                 Request&& request) {
  std::string dir = std::move(request.write_to_directory);
  return client::export_las(client, to_message(std::move(request)), std::move(dir));
}
void export_las::write(json::Writer& w, const client::ExportLasResult& result) { write_result(w, result); }

boost::asio::awaitable<client::Result<client::ExportCsvResult>> export_csv::call(client::BoreholeClient& client,
                                                                                 Request&& request) {
  std::string dir = std::move(request.write_to_directory);
  return client::export_csv(client, to_message(std::move(request)), std::move(dir));
}
void export_csv::write(json::Writer& w, const client::ExportCsvResult& result) { write_result(w, result); }

boost::asio::awaitable<client::Result<client::ExportAllResult>> export_all::call(client::BoreholeClient& client,
                                                                                 Request&& request) {
  std::string dir = std::move(request.write_to_directory);
  return client::export_all(client, to_message(std::move(request)), std::move(dir));
}
void export_all::write(json::Writer& w, const client::ExportAllResult& result) { write_result(w, result); }

}  // namespace zud::api::ops
