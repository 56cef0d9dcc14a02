// The export calls: the service streams a zip archive in pieces together
// with metadata records; the pieces go into "<dir>/<file name>" as they
// arrive (through ExportFile: the archive appears under that name only once
// the stream ended with OK), the records into the result in arrival order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "zud/client/borehole_client.hpp"
#include "zud/proto/messages.hpp"
#include "zud/proto/methods.hpp"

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

// What sets one export apart: its method, the name of the file its archive
// goes into, the field number of its chunk's data member (bytes) and its
// result.
struct LasExport {
  using Method = proto::methods::ExportLas;
  using Result = ExportLasResult;
  static constexpr std::string_view file_name = "borehole-las-export.zip";
  static constexpr std::uint32_t data_field = 3;
};

struct CsvExport {
  using Method = proto::methods::ExportCsv;
  using Result = ExportCsvResult;
  static constexpr std::string_view file_name = "borehole-csv-export.zip";
  static constexpr std::uint32_t data_field = 2;
};

struct AllExport {
  using Method = proto::methods::ExportAll;
  using Result = ExportAllResult;
  static constexpr std::string_view file_name = "borehole-export.zip";
  static constexpr std::uint32_t data_field = 3;
};

// Writes "<write_to_directory>/<Export::file_name>": the text joined with "/"
// and the name, unchanged. The file is created once the response has been
// accepted; a status before that leaves the file system untouched. A
// directory under that name is found there and fails the call.
// Defined for LasExport, CsvExport and AllExport.
template <class Export>
asio::awaitable<Result<typename Export::Result>> export_archive(BoreholeClient& client,
                                                                 typename Export::Method::Request request,
                                                                 std::string write_to_directory);

}  // namespace zud::client
