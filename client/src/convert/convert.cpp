/*
 * Turns decoded layer, metadata and log messages into the client records, moving texts and lists
 * out of the messages. Metadata lists of boreholes, layers and lithology items share one
 * conversion that differs only in how position codes map. Every metadata value goes through
 * convert_metadata_value, which calls itself for link labels. A conversion that meets an unset
 * required field or an out-of-range timestamp stops at once and returns an Internal error,
 * dropping the partly built record.
 */
#include <utility>

#include "zud/client/records.hpp"

namespace zud::client {

namespace {

constexpr std::string_view kNoValue = "Metadata value holds no value";
constexpr std::string_view kTimestampOutOfRange = "Timestamp is out of range";
constexpr std::string_view kNoLogInfo = "Field `log_info` is not set";

// Unknown position codes are dropped, and an item without a value keeps no value. The first value
// that fails to convert fails the whole list, discarding the entries built so far.
template <typename Position, typename Map>
std::variant<std::optional<std::vector<MetadataEntry<Position>>>, Error> convert_metadata_list(
    std::vector<proto::Metadata>&& items, Map map_position) {
  std::optional<std::vector<MetadataEntry<Position>>> out;
  // An empty list gives an absent result, not an empty one, so records leave their metadata field
  // unset.
  if (items.empty()) return out;
  auto& entries = out.emplace();
  entries.reserve(items.size());
  for (auto& item : items) {
    MetadataEntry<Position> entry;
    entry.label = std::move(item.key);
    entry.positions.reserve(item.positions.size());
    // Example for a layer: codes 0, 7, 1 give Metadata, Stratigraphy; code 7 is skipped without an
    // error.
    for (const std::int32_t code : item.positions) {
      if (const auto position = map_position(code)) entry.positions.push_back(*position);
    }
    if (item.value) {
      auto value = convert_metadata_value(std::move(*item.value));
      if (auto* error = std::get_if<Error>(&value)) return std::move(*error);
      entry.value.emplace(std::get<MetadataValueRecord>(std::move(value)));
    }
    entries.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

std::optional<MetadataPosition> metadata_position_from_value(std::int32_t code) noexcept {
  switch (code) {
    case 0: return MetadataPosition::Metadata;
    case 1: return MetadataPosition::MasterData;
    default: return std::nullopt;
  }
}

std::optional<LayerMetadataPosition> layer_metadata_position_from_value(std::int32_t code) noexcept {
  switch (code) {
    case 0: return LayerMetadataPosition::Metadata;
    case 1: return LayerMetadataPosition::Stratigraphy;
    case 2: return LayerMetadataPosition::Lithology;
    default: return std::nullopt;
  }
}

std::optional<LithologyMetadataPosition> lithology_metadata_position_from_value(std::int32_t code) noexcept {
  if (code == 0) return LithologyMetadataPosition::Metadata;
  return std::nullopt;
}

std::string_view position_name(MetadataPosition position) noexcept {
  // Any position other than MasterData gives "metadata".
  return position == MetadataPosition::MasterData ? "masterData" : "metadata";
}

std::string_view position_name(LayerMetadataPosition position) noexcept {
  switch (position) {
    case LayerMetadataPosition::Stratigraphy: return "stratigraphy";
    case LayerMetadataPosition::Lithology: return "lithology";
    // Metadata, and any value outside the named enumerators, reach the shared return below.
    case LayerMetadataPosition::Metadata: break;
  }
  return "metadata";
}

std::string_view position_name(LithologyMetadataPosition) noexcept { return "metadata"; }

// Alternatives are built by index, since the two texts share std::string and construction by type
// could not tell them apart. Each message alternative maps to the record alternative of the same
// name.
std::variant<MetadataValueRecord, Error> convert_metadata_value(proto::MetadataValue value) {
  using R = MetadataValueRecord;
  using P = proto::MetadataValue;
  if (!value.value) return make_internal_error(kNoValue);
  auto& v = *value.value;
  switch (v.index()) {
    case P::kInteger: return R{R::Value(std::in_place_index<R::kInteger>, std::get<P::kInteger>(v))};
    case P::kFloat: return R{R::Value(std::in_place_index<R::kFloat>, std::get<P::kFloat>(v))};
    case P::kBool: return R{R::Value(std::in_place_index<R::kBool>, std::get<P::kBool>(v))};
    case P::kLiteralString:
      return R{R::Value(std::in_place_index<R::kLiteralString>, std::move(std::get<P::kLiteralString>(v)))};
    case P::kTranslatableString:
      return R{R::Value(std::in_place_index<R::kTranslatableString>,
                        std::move(std::get<P::kTranslatableString>(v)))};
    // A timestamp keeps the full instant. A date below runs the same conversion but keeps only the
    // day, so seconds 86399 give 1970-01-01.
    case P::kTimestamp: {
      const auto& ts = std::get<P::kTimestamp>(v);
      const auto instant = datetime_from_unix(ts.seconds, ts.nanos);
      if (!instant) return make_internal_error(kTimestampOutOfRange);
      return R{R::Value(std::in_place_index<R::kTimestamp>, *instant)};
    }
    case P::kDate: {
      const auto& ts = std::get<P::kDate>(v);
      const auto instant = datetime_from_unix(ts.seconds, ts.nanos);
      if (!instant) return make_internal_error(kTimestampOutOfRange);
      return R{R::Value(std::in_place_index<R::kDate>, instant->date)};
    }
    // The label converts recursively, so labels nested in labels are handled the same way, and a
    // failing label fails the whole value.
    case P::kLink: {
      auto& link = std::get<P::kLink>(v);
      MetadataLink out{std::move(link.href), nullptr};
      if (link.label) {
        auto label = convert_metadata_value(std::move(*link.label));
        if (auto* error = std::get_if<Error>(&label)) return std::move(*error);
        out.label = std::make_unique<R>(std::get<R>(std::move(label)));
      }
      return R{R::Value(std::in_place_index<R::kLink>, std::move(out))};
    }
    // An alternative not handled above gives the same error as a message without a value.
    default: break;
  }
  return make_internal_error(kNoValue);
}

std::variant<LayerRecord, Error> convert_layer(proto::Layer layer) {
  LayerRecord out;
  out.borehole_id = std::move(layer.borehole_id);
  out.layer_id = std::move(layer.layer_id);
  out.depth_from = layer.depth_from;
  out.depth_to = layer.depth_to;
  out.vertical_depth_from = layer.vertical_depth_from;
  out.vertical_depth_to = layer.vertical_depth_to;
  out.stratigraphy = std::move(layer.stratigraphy);
  out.rendered_lithology = std::move(layer.rendered_lithology);
  out.main_lithology_components = std::move(layer.main_lithology_components);

  // Layer metadata is converted before the lithology items, so an error there returns before any
  // item is looked at.
  auto metadata =
      convert_metadata_list<LayerMetadataPosition>(std::move(layer.metadata), layer_metadata_position_from_value);
  if (auto* error = std::get_if<Error>(&metadata)) return std::move(*error);
  out.metadata = std::get<0>(std::move(metadata));

  out.lithology.reserve(layer.lithology.size());
  for (auto& item : layer.lithology) {
    // Each item's metadata keeps only position code 0, and any failing item fails the whole layer.
    auto item_metadata = convert_metadata_list<LithologyMetadataPosition>(std::move(item.metadata),
                                                                           lithology_metadata_position_from_value);
    if (auto* error = std::get_if<Error>(&item_metadata)) return std::move(*error);
    out.lithology.push_back(
        LithologyRecord{item.litho_rank, std::move(item.key), std::get<0>(std::move(item_metadata))});
  }
  return out;
}

std::variant<LayerWithPathRecord, Error> convert_layer_with_path(proto::LayerWithPath layer_with_path) {
  // A missing layer message converts as a default Layer rather than failing; the path is moved as
  // received.
  auto layer = convert_layer(layer_with_path.layer ? std::move(*layer_with_path.layer) : proto::Layer{});
  if (auto* error = std::get_if<Error>(&layer)) return std::move(*error);
  return LayerWithPathRecord{std::get<LayerRecord>(std::move(layer)), std::move(layer_with_path.path)};
}

std::variant<std::optional<std::vector<BoreholeMetadataEntry>>, Error> convert_borehole_metadata(
    std::vector<proto::Metadata> metadata) {
  return convert_metadata_list<MetadataPosition>(std::move(metadata), metadata_position_from_value);
}

LogInfoEntry convert_log_info(proto::LogInfo info) {
  return LogInfoEntry{
      .name = std::move(info.log_name), .description = std::move(info.log_description), .unit = std::move(info.log_unit)};
}

BoreholeLogInfo convert_log_info_for_borehole(proto::LogInfoForBorehole message) {
  BoreholeLogInfo out;
  out.borehole_id = std::move(message.borehole_id);
  out.log_info.reserve(message.log_info.size());
  for (auto& info : message.log_info) out.log_info.push_back(convert_log_info(std::move(info)));
  // Both maps are rebuilt in byte order node by node; the source keys are unique, so nothing is
  // replaced.
  out.parameter_info = sorted_map_from(std::move(message.parameter_info));
  out.well_info = sorted_map_from(std::move(message.well_info));
  out.other = std::move(message.other);
  return out;
}

std::variant<BoreholeLogValues, Error> convert_log_values(proto::LogValuesForBorehole message) {
  // Checked before anything is moved out of the message.
  if (!message.log_info) return make_internal_error(kNoLogInfo);
  BoreholeLogValues out;
  out.borehole_id = std::move(message.borehole_id);
  out.log_info = convert_log_info(std::move(*message.log_info));
  out.values.reserve(message.values.size());
  // Each item's optional value is copied in place, keeping positions aligned. The depth list is
  // moved as sent, and its length is not compared with the values.
  for (const auto& item : message.values) out.values.push_back(item.value);
  out.depth = std::move(message.depth);
  return out;
}

std::variant<LogOverviewEntry, Error> convert_log_summary(proto::LogSummary summary) {
  if (!summary.log_info) return make_internal_error(kNoLogInfo);
  auto info = convert_log_info(std::move(*summary.log_info));
  return LogOverviewEntry{.name = std::move(info.name),
                          .description = std::move(info.description),
                          .unit = std::move(info.unit),
                          .min = summary.min,
                          .max = summary.max};
}

void merge_borehole_log_info(BoreholeLogInfo& held, BoreholeLogInfo later) {
  held.log_info.reserve(held.log_info.size() + later.log_info.size());
  for (auto& entry : later.log_info) held.log_info.push_back(std::move(entry));
  merge_replacing(held.parameter_info, std::move(later.parameter_info));
  merge_replacing(held.well_info, std::move(later.well_info));
}

}  // namespace zud::client
