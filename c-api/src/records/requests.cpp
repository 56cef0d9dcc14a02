/*
 * Converts each parsed JSON request record into its protocol message. Texts, lists and credentials
 * are moved across, scalars are copied, and a filter tree is written back as compact JSON text
 * through client::write_filter_json into a json::Buffer. Every overload takes its record by
 * rvalue, so the caller hands the record over and must not rely on the moved members afterwards.
 * Members the message lacks, such as an export's write_to_directory, stay in the record untouched.
 */
#include "records/requests.hpp"

#include <utility>

#include "zud/json/buffer.hpp"

namespace zud::api {

namespace {

// The compact JSON text of a filter tree, as sent in `filters`.
std::string filter_text(const Filter& filter) {
  // The buffer is local, so its view is copied into the returned string before the buffer goes
  // away.
  json::Buffer buffer;
  client::write_filter_json(filter, buffer);
  return std::string(buffer.view());
}

std::optional<std::string> filter_text(const std::optional<Filter>& filter) {
  // An absent filter stays absent in the message instead of becoming text.
  if (!filter) return std::nullopt;
  return filter_text(*filter);
}

}  // namespace

proto::ListBoreholesRequest to_message(ListBoreholesRequest&& r) {
  return {.srs = std::move(r.srs), .credentials = std::move(r.credentials)};
}
proto::ListBoreholesByFilterRequest to_message(ListBoreholesByFilterRequest&& r) {
  // This record's filter is required, so the message always carries filter text.
  return {.filters = filter_text(r.filters), .credentials = std::move(r.credentials)};
}
proto::ListBoreholesOnLineStringRequest to_message(ListBoreholesOnLineStringRequest&& r) {
  return {.line_string = std::move(r.line_string),
          .srs = std::move(r.srs),
          .projection_distance = r.projection_distance,
          .filters = filter_text(r.filters),
          .credentials = std::move(r.credentials)};
}
proto::GetBoreholeCountRequest to_message(GetBoreholeCountRequest&& r) {
  return {.filters = filter_text(r.filters), .credentials = std::move(r.credentials)};
}
proto::GetBoreholeMetadataRequest to_message(GetBoreholeMetadataRequest&& r) {
  return {.borehole_ids = std::move(r.borehole_ids), .credentials = std::move(r.credentials)};
}
proto::ListBoreholesWithLayersRequest to_message(ListBoreholesWithLayersRequest&& r) {
  return {.ids = std::move(r.ids),
          .srs = std::move(r.srs),
          .vertical_depth_from_directional_data = r.vertical_depth_from_directional_data,
          .credentials = std::move(r.credentials)};
}
proto::ListBoreholesWithLayersWithPathRequest to_message(ListBoreholesWithLayersWithPathRequest&& r) {
  return {.ids = std::move(r.ids), .srs = std::move(r.srs), .credentials = std::move(r.credentials)};
}
proto::ListLayersRequest to_message(ListLayersRequest&& r) {
  return {.id = std::move(r.id), .credentials = std::move(r.credentials)};
}
proto::ListLayersWithPathRequest to_message(ListLayersWithPathRequest&& r) {
  return {.id = std::move(r.id), .srs = std::move(r.srs), .credentials = std::move(r.credentials)};
}
proto::ListLogsForBoreholesRequest to_message(ListLogsForBoreholesRequest&& r) {
  return {.ids = std::move(r.ids), .credentials = std::move(r.credentials)};
}
proto::GetLogValuesForBoreholesRequest to_message(GetLogValuesForBoreholesRequest&& r) {
  return {.values = std::move(r.values), .credentials = std::move(r.credentials)};
}
proto::GetStratigraphyDataRequest to_message(GetStratigraphyDataRequest&& r) {
  // The stratigraphy and lithology requests carry only the language; their records hold no
  // credentials.
  return {.language_id = std::move(r.language_id)};
}
proto::GetLithologyDataRequest to_message(GetLithologyDataRequest&& r) {
  return {.language_id = std::move(r.language_id)};
}
proto::GetBoreholeTranslationRequest to_message(GetBoreholeTranslationRequest&& r) {
  // Designated initializers must follow the message's member order, which is why borehole_ids
  // comes first here although the record declares language_id first.
  return {.borehole_ids = std::move(r.borehole_ids),
          .language_id = std::move(r.language_id),
          .credentials = std::move(r.credentials)};
}
proto::GetLayerTranslationRequest to_message(GetLayerTranslationRequest&& r) {
  return {.layer_ids = std::move(r.layer_ids),
          .language_id = std::move(r.language_id),
          .credentials = std::move(r.credentials)};
}
proto::ExportAllRequest to_message(ExportAllRequest&& r) {
  // write_to_directory has no message field and is left in the record for the caller.
  return {.requested_data = std::move(r.requested_data),
          .credentials = std::move(r.credentials),
          .language_id = std::move(r.language_id),
          .default_step = r.default_step};
}
proto::ExportCsvRequest to_message(ExportCsvRequest&& r) {
  return {.borehole_ids = std::move(r.borehole_ids),
          .credentials = std::move(r.credentials),
          .language_id = std::move(r.language_id)};
}
proto::ExportLasRequest to_message(ExportLasRequest&& r) {
  return {.requested_data = std::move(r.requested_data),
          .credentials = std::move(r.credentials),
          .language_id = std::move(r.language_id),
          .default_step = r.default_step};
}

}  // namespace zud::api
