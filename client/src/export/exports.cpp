#include "zud/client/exports.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "zud/client/export_file.hpp"
#include "zud/proto/methods.hpp"
#include "zud/proto/wire.hpp"

namespace zud::client {

namespace {

// The piece of a message that holds nothing but one data field (field
// number `field`, length-delimited), as a view of the message's bytes: what
// the decoder would give, without copying the piece. Anything else is left
// to the decoder.
std::optional<std::string_view> sole_data_piece(std::string_view message, std::uint32_t field) {
  const auto bytes = proto::as_bytes(message);
  proto::wire::Reader r(bytes.data(), bytes.data() + bytes.size());
  std::uint64_t key = 0;
  std::size_t length = 0;
  if (r.read_varint(key) != proto::wire::ReadError::None ||
      key != proto::wire::make_key(field, proto::wire::WireType::LengthDelimited) ||
      r.read_length(length) != proto::wire::ReadError::None || length != r.remaining()) {
    return std::nullopt;
  }
  return message.substr(message.size() - length);
}

// Only the results of exports whose chunks can name a missing LAS export have
// the list; called from a branch that only those exports take.
template <class Value>
void keep_missing(Value& result, proto::MissingLasExport missing) {
  result.missing_las_exports.push_back(std::move(missing));
}

std::string join(std::string dir, std::string_view name) {
  dir += '/';
  dir += name;
  return dir;
}

}  // namespace

// Each data piece is written as soon as its message has arrived and released
// with it; metadata and missing exports are gathered in order.
template <class Export>
asio::awaitable<Result<typename Export::Result>> export_archive(BoreholeClient& client,
                                                                 typename Export::Method::Request request,
                                                                 std::string write_to_directory) {
  using Method = typename Export::Method;
  std::string path = join(std::move(write_to_directory), Export::file_name);
  auto started = co_await client.start_server_streaming<Method>(std::move(request));
  if (auto* error = std::get_if<Error>(&started)) co_return std::move(*error);
  auto& stream = std::get<ServerStream<Method>>(started);

  auto created = ExportFile::create(path);
  if (auto* failure = std::get_if<IoError>(&created)) co_return make_internal_error(std::move(*failure));
  ExportFile& file = std::get<ExportFile>(created);
  typename Export::Result result;
  for (;;) {
    auto item = co_await stream.next_message();
    if (auto* error = std::get_if<Error>(&item)) co_return std::move(*error);
    auto& bytes = std::get<std::optional<std::string>>(item);
    if (!bytes) break;
    std::optional<IoError> failure;
    if (auto piece = sole_data_piece(*bytes, Export::data_field)) {
      failure = file.write(*piece);
    } else {
      auto decoded = ServerStream<Method>::decode(*bytes);
      if (auto* error = std::get_if<Error>(&decoded)) co_return std::move(*error);
      auto& chunk = std::get<typename Method::Response>(decoded).chunk;
      if (!chunk) continue;
      failure = std::visit(
          [&](auto& member) -> std::optional<IoError> {
            using Member = std::remove_cvref_t<decltype(member)>;
            if constexpr (std::is_same_v<Member, std::string>) {
              return file.write(member);
            } else if constexpr (std::is_same_v<Member, proto::MissingLasExport>) {
              keep_missing(result, std::move(member));
            } else {
              result.metadata.push_back(std::move(member));
            }
            return std::nullopt;
          },
          *chunk);
    }
    if (failure) co_return make_internal_error(std::move(*failure));
  }
  if (auto failure = std::move(file).commit()) co_return make_internal_error(std::move(*failure));
  result.path_to_zip = std::move(path);
  co_return result;
}

template asio::awaitable<Result<ExportLasResult>> export_archive<LasExport>(BoreholeClient&, proto::ExportLasRequest,
                                                                            std::string);
template asio::awaitable<Result<ExportCsvResult>> export_archive<CsvExport>(BoreholeClient&, proto::ExportCsvRequest,
                                                                            std::string);
template asio::awaitable<Result<ExportAllResult>> export_archive<AllExport>(BoreholeClient&, proto::ExportAllRequest,
                                                                            std::string);

}  // namespace zud::client
