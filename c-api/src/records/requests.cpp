#include "records/requests.hpp"

#include <utility>

#include "zud/json/buffer.hpp"

namespace zud::api {

bool read_credentials_json(json::Reader& r, Credentials& out) { return json::read_record(r, out); }
bool read_point2_list_json(json::Reader& r, std::vector<Point2>& out) { return json::read_field_value(r, out); }
bool read_log_values_json(json::Reader& r, std::vector<LogValue>& out) { return json::read_field_value(r, out); }
bool read_requested_all_exports_json(json::Reader& r, std::vector<RequestedBoreholeAllExport>& out) {
  return json::read_field_value(r, out);
}
bool read_requested_las_exports_json(json::Reader& r, std::vector<RequestedBoreholeLasExport>& out) {
  return json::read_field_value(r, out);
}

std::string filter_text(const Filter& filter) {
  json::Buffer buffer;
  client::write_filter_json(filter, buffer);
  return std::string(buffer.view());
}

std::vector<proto::RequestedBoreholeAllExport> convert_requested_all_exports(
    std::vector<RequestedBoreholeAllExport> items) {
  return items;
}
std::vector<proto::RequestedBoreholeLasExport> convert_requested_las_exports(
    std::vector<RequestedBoreholeLasExport> items) {
  return items;
}

proto::ListBoreholesRequest to_message(ListBoreholesRequest&& r) {
  return {std::move(r.srs), std::move(r.credentials)};
}
proto::ListBoreholesByFilterRequest to_message(ListBoreholesByFilterRequest&& r) {
  return {filter_text(r.filters), std::move(r.credentials)};
}
proto::ListBoreholesOnLineStringRequest to_message(ListBoreholesOnLineStringRequest&& r) {
  proto::ListBoreholesOnLineStringRequest m;
  m.line_string = std::move(r.line_string);
  m.srs = std::move(r.srs);
  m.projection_distance = r.projection_distance;
  if (r.filters) m.filters = filter_text(*r.filters);
  m.credentials = std::move(r.credentials);
  return m;
}
proto::GetBoreholeCountRequest to_message(GetBoreholeCountRequest&& r) {
  proto::GetBoreholeCountRequest m;
  if (r.filters) m.filters = filter_text(*r.filters);
  m.credentials = std::move(r.credentials);
  return m;
}
proto::GetBoreholeMetadataRequest to_message(GetBoreholeMetadataRequest&& r) {
  return {std::move(r.borehole_ids), std::move(r.credentials)};
}
proto::ListBoreholesWithLayersRequest to_message(ListBoreholesWithLayersRequest&& r) {
  return {std::move(r.ids), std::move(r.srs), r.vertical_depth_from_directional_data, std::move(r.credentials)};
}
proto::ListBoreholesWithLayersWithPathRequest to_message(ListBoreholesWithLayersWithPathRequest&& r) {
  return {std::move(r.ids), std::move(r.srs), std::move(r.credentials)};
}
proto::ListLayersRequest to_message(ListLayersRequest&& r) { return {std::move(r.id), std::move(r.credentials)}; }
proto::ListLayersWithPathRequest to_message(ListLayersWithPathRequest&& r) {
  return {std::move(r.id), std::move(r.srs), std::move(r.credentials)};
}
proto::ListLogsForBoreholesRequest to_message(ListLogsForBoreholesRequest&& r) {
  return {std::move(r.ids), std::move(r.credentials)};
}
proto::GetLogValuesForBoreholesRequest to_message(GetLogValuesForBoreholesRequest&& r) {
  return {std::move(r.values), std::move(r.credentials)};
}
proto::GetStratigraphyDataRequest to_message(GetStratigraphyDataRequest&& r) { return {std::move(r.language_id)}; }
proto::GetLithologyDataRequest to_message(GetLithologyDataRequest&& r) { return {std::move(r.language_id)}; }
proto::GetBoreholeTranslationRequest to_message(GetBoreholeTranslationRequest&& r) {
  return {std::move(r.borehole_ids), std::move(r.language_id), std::move(r.credentials)};
}
proto::GetLayerTranslationRequest to_message(GetLayerTranslationRequest&& r) {
  return {std::move(r.layer_ids), std::move(r.language_id), std::move(r.credentials)};
}
proto::ExportAllRequest to_message(ExportAllRequest&& r) {
  return {convert_requested_all_exports(std::move(r.requested_data)), std::move(r.credentials),
          std::move(r.language_id), r.default_step};
}
proto::ExportCsvRequest to_message(ExportCsvRequest&& r) {
  return {std::move(r.borehole_ids), std::move(r.credentials), std::move(r.language_id)};
}
proto::ExportLasRequest to_message(ExportLasRequest&& r) {
  return {convert_requested_las_exports(std::move(r.requested_data)), std::move(r.credentials),
          std::move(r.language_id), r.default_step};
}

}  // namespace zud::api
