// Placeholder until the decoders land.
#include "zud/proto/decode.hpp"

namespace zud::proto {

// Every decoder in this file ignores its Bytes argument and returns a MessageDecodeError with the
// same text, so callers of any of them always take their error branch.
Decoded<Borehole> decode_borehole(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<BoreholeId> decode_borehole_id(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<BoreholeOnLineStringChunk> decode_borehole_on_line_string_chunk(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<BoreholeCountResponse> decode_borehole_count_response(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<Layer> decode_layer(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<LayerWithPath> decode_layer_with_path(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
// The return statement converts the MessageDecodeError into Decoded<T>, so one initializer serves
// every result type, the chunk types included.
Decoded<BoreholeWithLayersChunk> decode_borehole_with_layers_chunk(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<BoreholeWithLayersWithPathChunk> decode_borehole_with_layers_with_path_chunk(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<BoreholeMetadata> decode_borehole_metadata(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<LogInfoForBorehole> decode_log_info_for_borehole(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<LogValuesForBorehole> decode_log_values_for_borehole(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<LogSummary> decode_log_summary(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
// The empty braces give an empty path, so status_message() produces the prefix followed directly
// by "decoder not built yet", with no "message.field: " segments.
Decoded<StratigraphyData> decode_stratigraphy_data(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<LithologyData> decode_lithology_data(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<LithologyTexture> decode_lithology_texture(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<GetSupportedLanguagesResponse> decode_get_supported_languages_response(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<BoreholeTranslation> decode_borehole_translation(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<LayerTranslation> decode_layer_translation(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
// The three export chunk decoders behave the same way, so whatever bytes are passed in, no chunk
// is ever produced.
Decoded<ExportAllResponseChunk> decode_export_all_response_chunk(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<ExportCsvResponseChunk> decode_export_csv_response_chunk(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }
Decoded<ExportLasResponseChunk> decode_export_las_response_chunk(Bytes) { return MessageDecodeError{"decoder not built yet", {}}; }

}  // namespace zud::proto
