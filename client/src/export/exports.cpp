#include "zud/client/exports.hpp"

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "zud/client/export_file.hpp"
#include "zud/proto/methods.hpp"

namespace zud::client {

namespace {

// One export: each data piece is written as soon as its message is decoded
// and released with it; metadata and missing exports are gathered in order.
template <class Method, class Value>
asio::awaitable<Result<Value>> download(BoreholeClient& client, typename Method::Request request, std::string path) {
  using Response = typename Method::Response;
  auto started = co_await client.start_server_streaming<Method>(std::move(request));
  if (auto* error = std::get_if<Error>(&started)) co_return std::move(*error);
  auto& stream = std::get<ServerStream<Method>>(started);

  auto created = ExportFile::create(path);
  if (auto* failure = std::get_if<IoError>(&created)) co_return make_internal_error(std::move(*failure));
  ExportFile& file = std::get<ExportFile>(created);
  Value result;
  for (;;) {
    auto item = co_await stream.next();
    if (auto* error = std::get_if<Error>(&item)) co_return std::move(*error);
    auto& message = std::get<std::optional<Response>>(item);
    if (!message) break;
    if (!message->chunk) continue;
    std::optional<IoError> failure = std::visit(
        [&](auto& member) -> std::optional<IoError> {
          using Member = std::remove_cvref_t<decltype(member)>;
          if constexpr (std::is_same_v<Member, std::string>) {
            return file.write(member);
          } else if constexpr (std::is_same_v<Member, proto::MissingLasExport>) {
            result.missing_las_exports.push_back(std::move(member));
          } else {
            result.metadata.push_back(std::move(member));
          }
          return std::nullopt;
        },
        *message->chunk);
    if (failure) co_return make_internal_error(std::move(*failure));
  }
  if (auto failure = std::move(file).commit()) co_return make_internal_error(std::move(*failure));
  result.path_to_zip = std::move(path);
  co_return result;
}

std::string join(std::string dir, std::string_view name) {
  dir += '/';
  dir += name;
  return dir;
}

}  // namespace

asio::awaitable<Result<ExportLasResult>> export_las(BoreholeClient& client, proto::ExportLasRequest request,
                                                    std::string write_to_directory) {
  return download<proto::methods::ExportLas, ExportLasResult>(
      client, std::move(request), join(std::move(write_to_directory), "borehole-las-export.zip"));
}

asio::awaitable<Result<ExportCsvResult>> export_csv(BoreholeClient& client, proto::ExportCsvRequest request,
                                                    std::string write_to_directory) {
  return download<proto::methods::ExportCsv, ExportCsvResult>(
      client, std::move(request), join(std::move(write_to_directory), "borehole-csv-export.zip"));
}

asio::awaitable<Result<ExportAllResult>> export_all(BoreholeClient& client, proto::ExportAllRequest request,
                                                    std::string write_to_directory) {
  return download<proto::methods::ExportAll, ExportAllResult>(
      client, std::move(request), join(std::move(write_to_directory), "borehole-export.zip"));
}

}  // namespace zud::client
