// The exports: each call streams its archive into a file of the requested
// directory and returns where it went with the records sent alongside.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "records/requests.hpp"
#include "zud/client/exports.hpp"
#include "zud/json/writer.hpp"
#include "zud/proto/methods.hpp"

namespace zud::api::ops {

struct export_las {
  using Method = proto::methods::ExportLas;
  using Request = ExportLasRequest;
  // Takes the record: `write_to_directory` names the file and is not sent.
  static boost::asio::awaitable<client::Result<client::ExportLasResult>> call(client::BoreholeClient& client,
                                                                              Request&& request);
  // {"path_to_zip", "metadata", "missing_las_exports"}
  static void write(json::Writer& w, const client::ExportLasResult& result);
};

struct export_csv {
  using Method = proto::methods::ExportCsv;
  using Request = ExportCsvRequest;
  static boost::asio::awaitable<client::Result<client::ExportCsvResult>> call(client::BoreholeClient& client,
                                                                              Request&& request);
  // {"path_to_zip", "metadata"}
  static void write(json::Writer& w, const client::ExportCsvResult& result);
};

struct export_all {
  using Method = proto::methods::ExportAll;
  using Request = ExportAllRequest;
  static boost::asio::awaitable<client::Result<client::ExportAllResult>> call(client::BoreholeClient& client,
                                                                              Request&& request);
  // {"path_to_zip", "metadata", "missing_las_exports"}
  static void write(json::Writer& w, const client::ExportAllResult& result);
};

}  // namespace zud::api::ops
