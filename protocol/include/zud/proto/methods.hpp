// The methods of zud_adevoded.BoreholeService, one descriptor type each, for
// call code written generically over a method.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "zud/proto/decode.hpp"
#include "zud/proto/encode.hpp"
#include "zud/proto/messages.hpp"

namespace zud::proto {

// The service half of every method path: path_text below puts it between the two slashes.
inline constexpr std::string_view kServiceName = "zud_adevoded.BoreholeService";

// Of the descriptors below, GetBoreholeCount and ListSupportedLanguages are Unary and every other
// one is ServerStreaming, where Response describes one item of the stream.
enum class MethodKind { Unary, ServerStreaming };

// A string literal as a template argument.
template <std::size_t N>
struct MethodName {
  // Holds all N characters of the literal, including its terminating NUL; for "ListLayers" N is
  // 11.
  char text[N];
  // Not explicit, so a plain literal converts when used as a template argument:
  // Method<"ListLayers", ...> deduces N from the array and copies its characters into the
  // constant.
  constexpr MethodName(const char (&s)[N]) { std::copy_n(s, N, text); }  // NOLINT: implicit on purpose
  // Drops the terminating NUL, so "ListLayers" gives a view of 10 characters.
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// One method: Request, Response (the response, or the stream item), name,
// path "/<service>/<name>", kind, encode (appends the request's encoding) and
// decode (one received message body).
template <MethodName Name, MethodKind Kind, class Req, class Resp, Decoded<Resp> (*Decode)(Bytes)>
struct Method {
  using Request = Req;
  using Response = Resp;
  // Kept as a static member so code that has only the Method type can choose between unary and
  // streaming at compile time.
  static constexpr MethodKind kind = Kind;
  // Views the characters of the template parameter object, which has static storage duration, so
  // the view stays valid for the whole program.
  static constexpr std::string_view name = Name.view();

 private:
  // Built once at compile time by an immediately invoked lambda. The array has no terminating NUL,
  // so path is only ever used as a sized view.
  static constexpr auto path_text = [] {
    // One slash, the service name, a second slash and the method name: with the 28-character
    // service name and "ListLayers" that is 1 + 28 + 1 + 10 = 40 characters.
    std::array<char, 1 + kServiceName.size() + 1 + Name.view().size()> out{};
    auto it = out.begin();
    *it++ = '/';
    // std::copy returns the position just after the last character it wrote, which is where the
    // second slash goes.
    it = std::copy(kServiceName.begin(), kServiceName.end(), it);
    *it++ = '/';
    // The name exactly fills the rest of the array, so the iterator this returns is not needed.
    std::copy(name.begin(), name.end(), it);
    return out;
  }();

 public:
  // Views the whole array, e.g. "/zud_adevoded.BoreholeService/ListLayers" for ListLayers.
  static constexpr std::string_view path{path_text.data(), path_text.size()};

  // Qualified with proto:: because unqualified lookup inside the class would find this static
  // member itself, not the free overload for Request.
  static std::size_t encoded_size(const Request& request) { return proto::encoded_size(request); }
  // Qualified for the same reason as encoded_size. The request's bytes are appended after whatever
  // out already holds.
  static void encode(const Request& request, std::string& out) { proto::encode(request, out); }
  // Calls the decoder chosen as a template argument, one of the decode_* entry points, and returns
  // its success-or-error result unchanged.
  static Decoded<Response> decode(Bytes body) { return Decode(body); }
};

namespace methods {

using enum MethodKind;

using ListBoreholes = Method<"ListBoreholes", ServerStreaming, ListBoreholesRequest, Borehole, decode_borehole>;
using ListBoreholesByFilter = Method<"ListBoreholesByFilter", ServerStreaming, ListBoreholesByFilterRequest,
                                     BoreholeId, decode_borehole_id>;
using ListBoreholesOnLineString =
    Method<"ListBoreholesOnLineString", ServerStreaming, ListBoreholesOnLineStringRequest,
           BoreholeOnLineStringChunk, decode_borehole_on_line_string_chunk>;
using GetBoreholeCount = Method<"GetBoreholeCount", Unary, GetBoreholeCountRequest, BoreholeCountResponse,
                                decode_borehole_count_response>;
using GetBoreholeMetadata = Method<"GetBoreholeMetadata", ServerStreaming, GetBoreholeMetadataRequest,
                                   BoreholeMetadata, decode_borehole_metadata>;
using ListBoreholesWithLayers = Method<"ListBoreholesWithLayers", ServerStreaming, ListBoreholesWithLayersRequest,
                                       BoreholeWithLayersChunk, decode_borehole_with_layers_chunk>;
using ListBoreholesWithLayersWithPath =
    Method<"ListBoreholesWithLayersWithPath", ServerStreaming, ListBoreholesWithLayersWithPathRequest,
           BoreholeWithLayersWithPathChunk, decode_borehole_with_layers_with_path_chunk>;
using ListLayers = Method<"ListLayers", ServerStreaming, ListLayersRequest, Layer, decode_layer>;
using ListLayersWithPath =
    Method<"ListLayersWithPath", ServerStreaming, ListLayersWithPathRequest, LayerWithPath, decode_layer_with_path>;
using ListLogsForBoreholes = Method<"ListLogsForBoreholes", ServerStreaming, ListLogsForBoreholesRequest,
                                    LogInfoForBorehole, decode_log_info_for_borehole>;
using GetLogValuesForBoreholes = Method<"GetLogValuesForBoreholes", ServerStreaming,
                                        GetLogValuesForBoreholesRequest, LogValuesForBorehole,
                                        decode_log_values_for_borehole>;
using GetLogOverview = Method<"GetLogOverview", ServerStreaming, EmptyRequest, LogSummary, decode_log_summary>;
using GetStratigraphyData = Method<"GetStratigraphyData", ServerStreaming, GetStratigraphyDataRequest,
                                   StratigraphyData, decode_stratigraphy_data>;
using GetLithologyData =
    Method<"GetLithologyData", ServerStreaming, GetLithologyDataRequest, LithologyData, decode_lithology_data>;
using GetLithologyTextures =
    Method<"GetLithologyTextures", ServerStreaming, EmptyRequest, LithologyTexture, decode_lithology_texture>;
using ListBoreholeTranslations = Method<"ListBoreholeTranslations", ServerStreaming, GetBoreholeTranslationRequest,
                                        BoreholeTranslation, decode_borehole_translation>;
using ListLayerTranslations = Method<"ListLayerTranslations", ServerStreaming, GetLayerTranslationRequest,
                                     LayerTranslation, decode_layer_translation>;
using ListSupportedLanguages = Method<"ListSupportedLanguages", Unary, EmptyRequest, GetSupportedLanguagesResponse,
                                      decode_get_supported_languages_response>;
using ExportAll =
    Method<"ExportAll", ServerStreaming, ExportAllRequest, ExportAllResponseChunk, decode_export_all_response_chunk>;
using ExportCsv =
    Method<"ExportCsv", ServerStreaming, ExportCsvRequest, ExportCsvResponseChunk, decode_export_csv_response_chunk>;
using ExportLas =
    Method<"ExportLas", ServerStreaming, ExportLasRequest, ExportLasResponseChunk, decode_export_las_response_chunk>;

}  // namespace methods

}  // namespace zud::proto
