// Request encoders: each appends the message's proto3 encoding to `out`.
// Defaults are left out, optional texts are written when present, and
// `credentials` is always written. Encoding cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zud/proto/messages.hpp"

namespace zud::proto {

// The nested Credentials message under `field` (key, length, content).
void encode_credentials(std::uint32_t field, const Credentials& credentials, std::string& out);

#define ZUD_PROTO_DECLARE_ENCODER(Message)                    \
  std::size_t encoded_size(const Message& message);           \
  void encode(const Message& message, std::string& out);

ZUD_PROTO_DECLARE_ENCODER(EmptyRequest)
ZUD_PROTO_DECLARE_ENCODER(ListBoreholesRequest)
ZUD_PROTO_DECLARE_ENCODER(ListLayersRequest)
ZUD_PROTO_DECLARE_ENCODER(ListBoreholesByFilterRequest)
ZUD_PROTO_DECLARE_ENCODER(GetBoreholeCountRequest)
ZUD_PROTO_DECLARE_ENCODER(ListBoreholesOnLineStringRequest)
ZUD_PROTO_DECLARE_ENCODER(GetBoreholeMetadataRequest)
ZUD_PROTO_DECLARE_ENCODER(ListLogsForBoreholesRequest)
ZUD_PROTO_DECLARE_ENCODER(ListBoreholesWithLayersRequest)
ZUD_PROTO_DECLARE_ENCODER(ListBoreholesWithLayersWithPathRequest)
ZUD_PROTO_DECLARE_ENCODER(GetBoreholeTranslationRequest)
ZUD_PROTO_DECLARE_ENCODER(GetLayerTranslationRequest)
ZUD_PROTO_DECLARE_ENCODER(ListLayersWithPathRequest)
ZUD_PROTO_DECLARE_ENCODER(GetLogValuesForBoreholesRequest)
ZUD_PROTO_DECLARE_ENCODER(GetStratigraphyDataRequest)
ZUD_PROTO_DECLARE_ENCODER(GetLithologyDataRequest)
ZUD_PROTO_DECLARE_ENCODER(ExportAllRequest)
ZUD_PROTO_DECLARE_ENCODER(ExportCsvRequest)
ZUD_PROTO_DECLARE_ENCODER(ExportLasRequest)

#undef ZUD_PROTO_DECLARE_ENCODER

// The encoding as a new string.
template <class Message>
std::string encode_to_string(const Message& message) {
  std::string out;
  out.reserve(encoded_size(message));
  encode(message, out);
  return out;
}

}  // namespace zud::proto
