// The methods of zud_adevoded.BoreholeService: one descriptor type per method
// (for call code written generically over a method) and the same facts as a
// table.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

#include "zud/proto/decode.hpp"
#include "zud/proto/encode.hpp"
#include "zud/proto/messages.hpp"

namespace zud::proto {

inline constexpr std::string_view kServiceName = "zud_adevoded.BoreholeService";

enum class MethodKind { Unary, ServerStreaming };

namespace methods {

// Each descriptor: Request, Response (the response, or the stream item),
// name, path, kind, encode (appends the request's encoding) and decode (one
// received message body).
struct ListBoreholes {
  using Request = ListBoreholesRequest;
  using Response = Borehole;
  static constexpr std::string_view name = "ListBoreholes";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ListBoreholes";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_borehole(body); }
};
struct ListBoreholesByFilter {
  using Request = ListBoreholesByFilterRequest;
  using Response = BoreholeId;
  static constexpr std::string_view name = "ListBoreholesByFilter";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ListBoreholesByFilter";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_borehole_id(body); }
};
struct ListBoreholesOnLineString {
  using Request = ListBoreholesOnLineStringRequest;
  using Response = BoreholeOnLineStringChunk;
  static constexpr std::string_view name = "ListBoreholesOnLineString";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ListBoreholesOnLineString";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_borehole_on_line_string_chunk(body); }
};
struct GetBoreholeCount {
  using Request = GetBoreholeCountRequest;
  using Response = BoreholeCountResponse;
  static constexpr std::string_view name = "GetBoreholeCount";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/GetBoreholeCount";
  static constexpr bool server_streaming = false;
  static constexpr MethodKind kind = MethodKind::Unary;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_borehole_count_response(body); }
};
struct GetBoreholeMetadata {
  using Request = GetBoreholeMetadataRequest;
  using Response = BoreholeMetadata;
  static constexpr std::string_view name = "GetBoreholeMetadata";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/GetBoreholeMetadata";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_borehole_metadata(body); }
};
struct ListBoreholesWithLayers {
  using Request = ListBoreholesWithLayersRequest;
  using Response = BoreholeWithLayersChunk;
  static constexpr std::string_view name = "ListBoreholesWithLayers";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ListBoreholesWithLayers";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_borehole_with_layers_chunk(body); }
};
struct ListBoreholesWithLayersWithPath {
  using Request = ListBoreholesWithLayersWithPathRequest;
  using Response = BoreholeWithLayersWithPathChunk;
  static constexpr std::string_view name = "ListBoreholesWithLayersWithPath";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ListBoreholesWithLayersWithPath";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_borehole_with_layers_with_path_chunk(body); }
};
struct ListLayers {
  using Request = ListLayersRequest;
  using Response = Layer;
  static constexpr std::string_view name = "ListLayers";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ListLayers";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_layer(body); }
};
struct ListLayersWithPath {
  using Request = ListLayersWithPathRequest;
  using Response = LayerWithPath;
  static constexpr std::string_view name = "ListLayersWithPath";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ListLayersWithPath";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_layer_with_path(body); }
};
struct ListLogsForBoreholes {
  using Request = ListLogsForBoreholesRequest;
  using Response = LogInfoForBorehole;
  static constexpr std::string_view name = "ListLogsForBoreholes";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ListLogsForBoreholes";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_log_info_for_borehole(body); }
};
struct GetLogValuesForBoreholes {
  using Request = GetLogValuesForBoreholesRequest;
  using Response = LogValuesForBorehole;
  static constexpr std::string_view name = "GetLogValuesForBoreholes";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/GetLogValuesForBoreholes";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_log_values_for_borehole(body); }
};
struct GetLogOverview {
  using Request = EmptyRequest;
  using Response = LogSummary;
  static constexpr std::string_view name = "GetLogOverview";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/GetLogOverview";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_log_summary(body); }
};
struct GetStratigraphyData {
  using Request = GetStratigraphyDataRequest;
  using Response = StratigraphyData;
  static constexpr std::string_view name = "GetStratigraphyData";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/GetStratigraphyData";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_stratigraphy_data(body); }
};
struct GetLithologyData {
  using Request = GetLithologyDataRequest;
  using Response = LithologyData;
  static constexpr std::string_view name = "GetLithologyData";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/GetLithologyData";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_lithology_data(body); }
};
struct GetLithologyTextures {
  using Request = EmptyRequest;
  using Response = LithologyTexture;
  static constexpr std::string_view name = "GetLithologyTextures";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/GetLithologyTextures";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_lithology_texture(body); }
};
struct ListBoreholeTranslations {
  using Request = GetBoreholeTranslationRequest;
  using Response = BoreholeTranslation;
  static constexpr std::string_view name = "ListBoreholeTranslations";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ListBoreholeTranslations";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_borehole_translation(body); }
};
struct ListLayerTranslations {
  using Request = GetLayerTranslationRequest;
  using Response = LayerTranslation;
  static constexpr std::string_view name = "ListLayerTranslations";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ListLayerTranslations";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_layer_translation(body); }
};
struct ListSupportedLanguages {
  using Request = EmptyRequest;
  using Response = GetSupportedLanguagesResponse;
  static constexpr std::string_view name = "ListSupportedLanguages";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ListSupportedLanguages";
  static constexpr bool server_streaming = false;
  static constexpr MethodKind kind = MethodKind::Unary;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_get_supported_languages_response(body); }
};
struct ExportAll {
  using Request = ExportAllRequest;
  using Response = ExportAllResponseChunk;
  static constexpr std::string_view name = "ExportAll";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ExportAll";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_export_all_response_chunk(body); }
};
struct ExportCsv {
  using Request = ExportCsvRequest;
  using Response = ExportCsvResponseChunk;
  static constexpr std::string_view name = "ExportCsv";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ExportCsv";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_export_csv_response_chunk(body); }
};
struct ExportLas {
  using Request = ExportLasRequest;
  using Response = ExportLasResponseChunk;
  static constexpr std::string_view name = "ExportLas";
  static constexpr std::string_view path = "/zud_adevoded.BoreholeService/ExportLas";
  static constexpr bool server_streaming = true;
  static constexpr MethodKind kind = MethodKind::ServerStreaming;
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  static Decoded<Response> decode(Bytes body) { return decode_export_las_response_chunk(body); }
};
}  // namespace methods

// Every method, in the order of the service definition.
using AllMethods = std::tuple<methods::ListBoreholes, methods::ListBoreholesByFilter, methods::ListBoreholesOnLineString, methods::GetBoreholeCount, methods::GetBoreholeMetadata, methods::ListBoreholesWithLayers, methods::ListBoreholesWithLayersWithPath, methods::ListLayers, methods::ListLayersWithPath, methods::ListLogsForBoreholes, methods::GetLogValuesForBoreholes, methods::GetLogOverview, methods::GetStratigraphyData, methods::GetLithologyData, methods::GetLithologyTextures, methods::ListBoreholeTranslations, methods::ListLayerTranslations, methods::ListSupportedLanguages, methods::ExportAll, methods::ExportCsv, methods::ExportLas>;

struct MethodInfo {
  std::string_view name;
  std::string_view path;
  MethodKind kind;
  std::string_view request_type;
  std::string_view response_type;
};

inline constexpr std::array<MethodInfo, 21> kMethods = {{
    {"ListBoreholes", "/zud_adevoded.BoreholeService/ListBoreholes", MethodKind::ServerStreaming, "ListBoreholesRequest", "Borehole"},
    {"ListBoreholesByFilter", "/zud_adevoded.BoreholeService/ListBoreholesByFilter", MethodKind::ServerStreaming, "ListBoreholesByFilterRequest", "BoreholeId"},
    {"ListBoreholesOnLineString", "/zud_adevoded.BoreholeService/ListBoreholesOnLineString", MethodKind::ServerStreaming, "ListBoreholesOnLineStringRequest", "BoreholeOnLineStringChunk"},
    {"GetBoreholeCount", "/zud_adevoded.BoreholeService/GetBoreholeCount", MethodKind::Unary, "GetBoreholeCountRequest", "BoreholeCountResponse"},
    {"GetBoreholeMetadata", "/zud_adevoded.BoreholeService/GetBoreholeMetadata", MethodKind::ServerStreaming, "GetBoreholeMetadataRequest", "BoreholeMetadata"},
    {"ListBoreholesWithLayers", "/zud_adevoded.BoreholeService/ListBoreholesWithLayers", MethodKind::ServerStreaming, "ListBoreholesWithLayersRequest", "BoreholeWithLayersChunk"},
    {"ListBoreholesWithLayersWithPath", "/zud_adevoded.BoreholeService/ListBoreholesWithLayersWithPath", MethodKind::ServerStreaming, "ListBoreholesWithLayersWithPathRequest", "BoreholeWithLayersWithPathChunk"},
    {"ListLayers", "/zud_adevoded.BoreholeService/ListLayers", MethodKind::ServerStreaming, "ListLayersRequest", "Layer"},
    {"ListLayersWithPath", "/zud_adevoded.BoreholeService/ListLayersWithPath", MethodKind::ServerStreaming, "ListLayersWithPathRequest", "LayerWithPath"},
    {"ListLogsForBoreholes", "/zud_adevoded.BoreholeService/ListLogsForBoreholes", MethodKind::ServerStreaming, "ListLogsForBoreholesRequest", "LogInfoForBorehole"},
    {"GetLogValuesForBoreholes", "/zud_adevoded.BoreholeService/GetLogValuesForBoreholes", MethodKind::ServerStreaming, "GetLogValuesForBoreholesRequest", "LogValuesForBorehole"},
    {"GetLogOverview", "/zud_adevoded.BoreholeService/GetLogOverview", MethodKind::ServerStreaming, "EmptyRequest", "LogSummary"},
    {"GetStratigraphyData", "/zud_adevoded.BoreholeService/GetStratigraphyData", MethodKind::ServerStreaming, "GetStratigraphyDataRequest", "StratigraphyData"},
    {"GetLithologyData", "/zud_adevoded.BoreholeService/GetLithologyData", MethodKind::ServerStreaming, "GetLithologyDataRequest", "LithologyData"},
    {"GetLithologyTextures", "/zud_adevoded.BoreholeService/GetLithologyTextures", MethodKind::ServerStreaming, "EmptyRequest", "LithologyTexture"},
    {"ListBoreholeTranslations", "/zud_adevoded.BoreholeService/ListBoreholeTranslations", MethodKind::ServerStreaming, "GetBoreholeTranslationRequest", "BoreholeTranslation"},
    {"ListLayerTranslations", "/zud_adevoded.BoreholeService/ListLayerTranslations", MethodKind::ServerStreaming, "GetLayerTranslationRequest", "LayerTranslation"},
    {"ListSupportedLanguages", "/zud_adevoded.BoreholeService/ListSupportedLanguages", MethodKind::Unary, "EmptyRequest", "GetSupportedLanguagesResponse"},
    {"ExportAll", "/zud_adevoded.BoreholeService/ExportAll", MethodKind::ServerStreaming, "ExportAllRequest", "ExportAllResponseChunk"},
    {"ExportCsv", "/zud_adevoded.BoreholeService/ExportCsv", MethodKind::ServerStreaming, "ExportCsvRequest", "ExportCsvResponseChunk"},
    {"ExportLas", "/zud_adevoded.BoreholeService/ExportLas", MethodKind::ServerStreaming, "ExportLasRequest", "ExportLasResponseChunk"},
}};

// The table row of a method name (exact, case-sensitive), or null.
constexpr const MethodInfo* find_method(std::string_view name) {
  for (const auto& m : kMethods) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

}  // namespace zud::proto
