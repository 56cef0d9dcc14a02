// Client records made from received layers, metadata and logs, shaped like
// their JSON forms, and the conversions that build them. Every conversion
// consumes its message: texts and lists are moved, never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zud/client/calendar.hpp"
#include "zud/client/error.hpp"
#include "zud/client/sorted_map.hpp"
#include "zud/proto/messages.hpp"

namespace zud::client {

// ---------------------------------------------------------------------------
// Positions of metadata items. Unknown codes (compared as unsigned 32-bit
// numbers, so every negative code) map to none.

enum class MetadataPosition : std::uint8_t { Metadata = 0, MasterData = 1 };
enum class LayerMetadataPosition : std::uint8_t { Metadata = 0, Stratigraphy = 1, Lithology = 2 };
enum class LithologyMetadataPosition : std::uint8_t { Metadata = 0 };

std::optional<MetadataPosition> metadata_position_from_value(std::int32_t code) noexcept;
std::optional<LayerMetadataPosition> layer_metadata_position_from_value(std::int32_t code) noexcept;
std::optional<LithologyMetadataPosition> lithology_metadata_position_from_value(std::int32_t code) noexcept;

// The JSON texts of the positions: "metadata", "masterData", "stratigraphy", "lithology".
std::string_view position_name(MetadataPosition position) noexcept;
std::string_view position_name(LayerMetadataPosition position) noexcept;
std::string_view position_name(LithologyMetadataPosition position) noexcept;

// ---------------------------------------------------------------------------
// Typed metadata values.

struct MetadataValueRecord;

// Copying copies the label.
struct MetadataLink {
  std::string href;
  std::unique_ptr<MetadataValueRecord> label;  // absent when null

  MetadataLink() = default;
  MetadataLink(std::string href_, std::unique_ptr<MetadataValueRecord> label_)
      : href(std::move(href_)), label(std::move(label_)) {}
  MetadataLink(const MetadataLink& other);
  MetadataLink& operator=(const MetadataLink& other);
  MetadataLink(MetadataLink&&) noexcept = default;
  MetadataLink& operator=(MetadataLink&&) noexcept = default;
  ~MetadataLink();

  friend bool operator==(const MetadataLink& a, const MetadataLink& b);
};

struct MetadataValueRecord {
  // Members by variant index; the two texts share a type.
  static constexpr std::size_t kInteger = 0;
  static constexpr std::size_t kFloat = 1;
  static constexpr std::size_t kBool = 2;
  static constexpr std::size_t kTranslatableString = 3;
  static constexpr std::size_t kLiteralString = 4;
  static constexpr std::size_t kTimestamp = 5;
  static constexpr std::size_t kDate = 6;
  static constexpr std::size_t kLink = 7;
  using Value = std::variant<std::int64_t, double, bool, std::string, std::string, DateTime, CivilDate,
                             MetadataLink>;

  Value value;
  friend bool operator==(const MetadataValueRecord&, const MetadataValueRecord&) = default;
};

inline MetadataLink::MetadataLink(const MetadataLink& other)
    : href(other.href), label(other.label ? std::make_unique<MetadataValueRecord>(*other.label) : nullptr) {}
inline MetadataLink& MetadataLink::operator=(const MetadataLink& other) {
  if (this != &other) {
    href = other.href;
    label = other.label ? std::make_unique<MetadataValueRecord>(*other.label) : nullptr;
  }
  return *this;
}
inline MetadataLink::~MetadataLink() = default;
inline bool operator==(const MetadataLink& a, const MetadataLink& b) {
  if (a.href != b.href) return false;
  if (!a.label || !b.label) return !a.label && !b.label;
  return *a.label == *b.label;
}

// One metadata item; `Position` is the position set of the place it lives in.
template <typename Position>
struct MetadataEntry {
  std::string label;
  std::optional<MetadataValueRecord> value;  // absent when the item had no value message
  std::vector<Position> positions;           // in received order, duplicates kept
  friend bool operator==(const MetadataEntry&, const MetadataEntry&) = default;
};

using BoreholeMetadataEntry = MetadataEntry<MetadataPosition>;
using LayerMetadataEntry = MetadataEntry<LayerMetadataPosition>;
using LithologyMetadataEntry = MetadataEntry<LithologyMetadataPosition>;

// ---------------------------------------------------------------------------
// Layers.

struct LithologyRecord {
  std::int32_t litho_rank = 0;
  std::string key;
  std::optional<std::vector<LithologyMetadataEntry>> metadata;  // absent when the message had none
  friend bool operator==(const LithologyRecord&, const LithologyRecord&) = default;
};

// Fields in their JSON order.
struct LayerRecord {
  std::string borehole_id;
  std::string layer_id;
  double depth_from = 0.0;
  double depth_to = 0.0;
  std::optional<double> vertical_depth_from;
  std::optional<double> vertical_depth_to;
  std::optional<proto::Stratigraphy> stratigraphy;
  std::vector<LithologyRecord> lithology;
  std::vector<std::string> rendered_lithology;
  std::vector<std::string> main_lithology_components;
  std::optional<std::vector<LayerMetadataEntry>> metadata;  // absent when the message had none
  friend bool operator==(const LayerRecord&, const LayerRecord&) = default;
};

struct LayerWithPathRecord {
  LayerRecord layer;
  std::vector<proto::Point3> path;
  friend bool operator==(const LayerWithPathRecord&, const LayerWithPathRecord&) = default;
};

// ---------------------------------------------------------------------------
// Boreholes with their layers, one record per base chunk of a merged stream.

struct BoreholeWithLayers {
  proto::Borehole borehole;
  std::vector<LayerRecord> layers;
  friend bool operator==(const BoreholeWithLayers&, const BoreholeWithLayers&) = default;
};

struct BoreholeWithLayersWithPath {
  proto::Borehole borehole;
  std::vector<LayerWithPathRecord> layers_with_path;
  friend bool operator==(const BoreholeWithLayersWithPath&, const BoreholeWithLayersWithPath&) = default;
};

// A borehole met along a line string; absent messages in the base chunk give
// an empty borehole and the point (0, 0).
struct BoreholeOnLineStringWithLayers {
  proto::Borehole borehole;
  std::vector<LayerWithPathRecord> layers;
  proto::Point2 projected_location;
  double distance_on_segment = 0.0;
  double distance_from_segment = 0.0;
  std::uint64_t segment = 0;
  friend bool operator==(const BoreholeOnLineStringWithLayers&, const BoreholeOnLineStringWithLayers&) = default;
};

// ---------------------------------------------------------------------------
// Logs.

struct LogInfoEntry {
  std::string name;
  std::optional<std::string> description;  // always present when converted from a message
  std::optional<std::string> unit;         // absent exactly when the message had no unit
  friend bool operator==(const LogInfoEntry&, const LogInfoEntry&) = default;
};

struct BoreholeLogInfo {
  std::string borehole_id;
  std::vector<LogInfoEntry> log_info;
  SortedMap<proto::ParameterInfo> parameter_info;
  SortedMap<proto::WellInfo> well_info;
  std::optional<std::string> other;
  friend bool operator==(const BoreholeLogInfo&, const BoreholeLogInfo&) = default;
};

// One log of one borehole with its values by depth; the two lists as sent.
struct BoreholeLogValues {
  std::string borehole_id;
  LogInfoEntry log_info;
  std::vector<std::optional<double>> values;  // an item without a value stays in place
  std::vector<double> depth;
  friend bool operator==(const BoreholeLogValues&, const BoreholeLogValues&) = default;
};

struct LogOverviewEntry {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> unit;
  std::optional<double> min;
  std::optional<double> max;
  friend bool operator==(const LogOverviewEntry&, const LogOverviewEntry&) = default;
};

// ---------------------------------------------------------------------------
// Conversions. A failure is an Internal error made by make_internal_error.

std::variant<MetadataValueRecord, Error> convert_metadata_value(proto::MetadataValue value);
std::variant<LayerRecord, Error> convert_layer(proto::Layer layer);
std::variant<LayerWithPathRecord, Error> convert_layer_with_path(proto::LayerWithPath layer_with_path);
// A borehole's metadata list; an empty list gives none.
std::variant<std::optional<std::vector<BoreholeMetadataEntry>>, Error> convert_borehole_metadata(
    std::vector<proto::Metadata> metadata);

LogInfoEntry convert_log_info(proto::LogInfo info);
BoreholeLogInfo convert_log_info_for_borehole(proto::LogInfoForBorehole message);

// Both fail with "Field `log_info` is not set" when the message has no log_info.
std::variant<BoreholeLogValues, Error> convert_log_values(proto::LogValuesForBorehole message);
std::variant<LogOverviewEntry, Error> convert_log_summary(proto::LogSummary summary);

// Folds a later record of the same borehole into the held one: its logs are
// appended, its parameter and well entries inserted (an equal key replaces
// the held value); its id and `other` are dropped, so `other` stays the first.
void merge_borehole_log_info(BoreholeLogInfo& held, BoreholeLogInfo later);

}  // namespace zud::client
