// Response decoders: one per top-level message the service sends. Each takes
// one complete received message body and returns the record or the failure;
// no partly decoded record is ever returned.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zud/proto/messages.hpp"

namespace zud::proto {

// One step of a failure's path: the record and the field whose decoding the
// failure passed out of. Both are static names.
struct FieldPathEntry {
  std::string_view message;
  std::string_view field;
  bool operator==(const FieldPathEntry&) const = default;
};

struct MessageDecodeError {
  std::string text;                   // e.g. "buffer underflow"
  std::vector<FieldPathEntry> path;  // innermost field first

  // "failed to decode Protobuf message: Metadata.key: BoreholeMetadata.metadata: <text>"
  std::string status_message() const;
  bool operator==(const MessageDecodeError&) const = default;
};

// The gRPC status code a decoding failure ends a call with (internal).
inline constexpr int kDecodeErrorStatusCode = 13;

template <class T>
using Decoded = std::variant<T, MessageDecodeError>;

using Bytes = std::span<const std::uint8_t>;

inline Bytes as_bytes(std::string_view data) {
  return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

Decoded<Borehole> decode_borehole(Bytes body);
Decoded<BoreholeId> decode_borehole_id(Bytes body);
Decoded<BoreholeOnLineStringChunk> decode_borehole_on_line_string_chunk(Bytes body);
Decoded<BoreholeCountResponse> decode_borehole_count_response(Bytes body);
Decoded<Layer> decode_layer(Bytes body);
Decoded<LayerWithPath> decode_layer_with_path(Bytes body);
Decoded<BoreholeWithLayersChunk> decode_borehole_with_layers_chunk(Bytes body);
Decoded<BoreholeWithLayersWithPathChunk> decode_borehole_with_layers_with_path_chunk(Bytes body);
Decoded<BoreholeMetadata> decode_borehole_metadata(Bytes body);
Decoded<LogInfoForBorehole> decode_log_info_for_borehole(Bytes body);
Decoded<LogValuesForBorehole> decode_log_values_for_borehole(Bytes body);
Decoded<LogSummary> decode_log_summary(Bytes body);
Decoded<StratigraphyData> decode_stratigraphy_data(Bytes body);
Decoded<LithologyData> decode_lithology_data(Bytes body);
Decoded<LithologyTexture> decode_lithology_texture(Bytes body);
Decoded<GetSupportedLanguagesResponse> decode_get_supported_languages_response(Bytes body);
Decoded<BoreholeTranslation> decode_borehole_translation(Bytes body);
Decoded<LayerTranslation> decode_layer_translation(Bytes body);
Decoded<ExportAllResponseChunk> decode_export_all_response_chunk(Bytes body);
Decoded<ExportCsvResponseChunk> decode_export_csv_response_chunk(Bytes body);
Decoded<ExportLasResponseChunk> decode_export_las_response_chunk(Bytes body);

}  // namespace zud::proto
