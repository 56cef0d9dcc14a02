// The export calls: the service streams a zip archive in pieces together
// with metadata records; the pieces go into "<dir>/<file name>" as they
// arrive (through ExportFile: the archive appears under that name only once
// the stream ended with OK), the records into the result in arrival order.
#pragma once

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "zud/client/borehole_client.hpp"
#include "zud/proto/messages.hpp"

namespace zud::client {

struct ExportLasResult {
  std::string path_to_zip;
  std::vector<proto::ExportedBoreholeLasMetadata> metadata;
  std::vector<proto::MissingLasExport> missing_las_exports;
};

struct ExportCsvResult {
  std::string path_to_zip;
  std::vector<proto::ExportedBoreholeCsvMetadata> metadata;
};

struct ExportAllResult {
  std::string path_to_zip;
  std::vector<proto::ExportAllMetadata> metadata;
  std::vector<proto::MissingLasExport> missing_las_exports;
};

// Each writes "<write_to_directory>/borehole-las-export.zip" (-csv-export,
// borehole-export.zip): the text joined with "/" and the name, unchanged.
// The file is created once the response has been accepted; a status before
// that leaves the file system untouched.
asio::awaitable<Result<ExportLasResult>> export_las(BoreholeClient& client, proto::ExportLasRequest request,
                                                    std::string write_to_directory);
asio::awaitable<Result<ExportCsvResult>> export_csv(BoreholeClient& client, proto::ExportCsvRequest request,
                                                    std::string write_to_directory);
asio::awaitable<Result<ExportAllResult>> export_all(BoreholeClient& client, proto::ExportAllRequest request,
                                                    std::string write_to_directory);

}  // namespace zud::client
