// The exports: each call streams its archive into a file of the requested
// directory and returns where it went with the records sent alongside.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "records/requests.hpp"
#include "zud/client/exports.hpp"
#include "zud/json/writer.hpp"

namespace zud::api::ops {

// One export operation: `Export` is its client-side traits type
// (zud/client/exports.hpp), `Record` its JSON request record.
template <class Export, class Record>
struct export_operation {
  using Method = typename Export::Method;
  using Request = Record;
  // Takes the record: `write_to_directory` names the file and is not sent.
  static boost::asio::awaitable<client::Result<typename Export::Result>> call(client::BoreholeClient& client,
                                                                              Request&& request);
  // {"path_to_zip", "metadata"} and, where the result has them, "missing_las_exports".
  static void write(json::Writer& w, const typename Export::Result& result);
};

using export_las = export_operation<client::LasExport, ExportLasRequest>;
using export_csv = export_operation<client::CsvExport, ExportCsvRequest>;
using export_all = export_operation<client::AllExport, ExportAllRequest>;

}  // namespace zud::api::ops
