/*
 * Implements the three export operations from one template. call moves the target directory out of
 * the request record and turns the rest into the protocol message. write emits the archive path,
 * the metadata records and, where the result type has them, the missing LAS exports.
 */
#include "operations/exports.hpp"

#include <string>
#include <utility>

#include "records/responses.hpp"

namespace zud::api::ops {

template <class Export, class Record>
boost::asio::awaitable<client::Result<typename Export::Result>> export_operation<Export, Record>::call(
    client::BoreholeClient& client, Request&& request) {
  // Taken out first: to_message consumes the whole record, and argument evaluation order in the
  // export_archive call is unspecified.
  std::string dir = std::move(request.write_to_directory);
  return client::export_archive<Export>(client, to_message(std::move(request)), std::move(dir));
}

template <class Export, class Record>
void export_operation<Export, Record>::write(json::Writer& w, const typename Export::Result& result) {
  w.begin_object();
  w.key("path_to_zip").string(result.path_to_zip);
  w.key("metadata").begin_array();
  for (const auto& item : result.metadata) write_export_metadata_json(w, item);
  w.end_array();
  // Checked at compile time, so a result type without this member skips the field entirely.
  if constexpr (requires { result.missing_las_exports; }) write_missing_las_exports_json(w, result.missing_las_exports);
  w.end_object();
}

// Explicit instantiations, since the member templates are defined only in this file.
template struct export_operation<client::LasExport, ExportLasRequest>;
template struct export_operation<client::CsvExport, ExportCsvRequest>;
template struct export_operation<client::AllExport, ExportAllRequest>;

}  // namespace zud::api::ops
