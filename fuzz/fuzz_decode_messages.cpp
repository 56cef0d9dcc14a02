// Every response decoder on arbitrary bytes; the first byte picks the decoder.
#include <cstddef>
#include <cstdint>
#include <variant>

#include "zud/proto/decode.hpp"

namespace {

using namespace zud::proto;

// Runs one response decoder, chosen by the first input byte, on the remaining bytes, so that every
// decoder is exercised on arbitrary input. run() calls the decoder and, when the result holds its
// second alternative (the failure), asks for the failure's status text so that building that
// message is exercised as well. The size goes into a volatile variable so the compiler cannot drop
// the call as unused.
template <class T>
void run(Decoded<T> (*decoder)(Bytes), Bytes body) {
  auto result = decoder(body);
  if (result.index() == 1) {
    // The status text is built from every failure.
    volatile std::size_t n = std::get<1>(result).status_message().size();
    (void)n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no selector byte, so there is nothing to decode.
  if (size == 0) return 0;
  const Bytes body(data + 1, size - 1);
  // The selector wraps modulo 21, so every byte value reaches a decoder: byte 255 gives 3 (the
  // count response), and bytes 20, 41, 62 and so on give 20 (the default).
  switch (data[0] % 21) {
    case 0: run(decode_borehole, body); break;
    case 1: run(decode_borehole_id, body); break;
    case 2: run(decode_borehole_on_line_string_chunk, body); break;
    case 3: run(decode_borehole_count_response, body); break;
    case 4: run(decode_layer, body); break;
    case 5: run(decode_layer_with_path, body); break;
    case 6: run(decode_borehole_with_layers_chunk, body); break;
    case 7: run(decode_borehole_with_layers_with_path_chunk, body); break;
    case 8: run(decode_borehole_metadata, body); break;
    case 9: run(decode_log_info_for_borehole, body); break;
    case 10: run(decode_log_values_for_borehole, body); break;
    case 11: run(decode_log_summary, body); break;
    case 12: run(decode_stratigraphy_data, body); break;
    case 13: run(decode_lithology_data, body); break;
    case 14: run(decode_lithology_texture, body); break;
    case 15: run(decode_get_supported_languages_response, body); break;
    case 16: run(decode_borehole_translation, body); break;
    case 17: run(decode_layer_translation, body); break;
    case 18: run(decode_export_all_response_chunk, body); break;
    case 19: run(decode_export_csv_response_chunk, body); break;
    // The default case takes exactly remainder 20, the last decoder in the list.
    default: run(decode_export_las_response_chunk, body); break;
  }
  return 0;
}
