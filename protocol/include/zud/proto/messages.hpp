// The messages of zud_adevoded.BoreholeService as plain records.
//
// Conventions:
// - plain proto3 fields are plain members holding their default when absent;
// - fields with explicit presence and singular nested messages are
//   std::optional;
// - a oneof is std::optional<std::variant<...>> whose alternatives are the
//   members in field-number order (absent = no member); the index constants
//   next to each variant name the members, since some members share a type;
// - maps are std::map (ascending byte order of the keys);
// - bytes are held in std::string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zud::proto {

// ---------------------------------------------------------------------------
// Request messages and their nested records (encoded only).

struct Credentials {
  // An empty kiv_user is left out when encoding, as is every plain field that holds its default.
  std::string kiv_user;                 // 1
  std::vector<std::string> kiv_groups;  // 2
  // Has explicit presence: an engaged but empty web_user is still written, while std::nullopt
  // writes nothing.
  std::optional<std::string> web_user;  // 3
  // The defaulted comparison checks every member, so the order of kiv_groups matters.
  bool operator==(const Credentials&) const = default;
};

// Also received, as BoreholeOnLineString.projected_location.
struct Point2 {
  // Requests send these inside ListBoreholesOnLineStringRequest.line_string, and responses carry
  // them as a projected location.
  double x = 0.0;  // 1
  double y = 0.0;  // 2
  bool operator==(const Point2&) const = default;
};

// One pair of borehole and log name. GetLogValuesForBoreholesRequest asks for several of them
// through its vector.
struct LogValue {
  std::string borehole_id;  // 1
  std::string log_name;     // 2
  bool operator==(const LogValue&) const = default;
};

struct RequestedBoreholeAllExport {
  std::string borehole_id;                // 1
  // false is the proto3 default and is not written.
  bool download_original = false;         // 2
  std::vector<std::string> include_logs;  // 3
  bool operator==(const RequestedBoreholeAllExport&) const = default;
};

struct RequestedBoreholeLasExport {
  std::string borehole_id;                // 1
  bool download_original = false;         // 2
  bool include_strat = false;             // 3
  bool include_litho = false;             // 4
  std::vector<std::string> include_logs;  // 5
  bool operator==(const RequestedBoreholeLasExport&) const = default;
};

// The request of GetLogOverview, GetLithologyTextures and ListSupportedLanguages.
struct EmptyRequest {
  // With no fields, its encoding is empty: encode appends zero bytes.
  bool operator==(const EmptyRequest&) const = default;
};

// `credentials` is always sent, so it is a plain member in every request.

struct ListBoreholesRequest {
  std::string srs;          // 1
  // Written even when all of its fields hold defaults, because encode_credentials always emits the
  // key and the length. An empty Credentials therefore still produces a key followed by a zero
  // length.
  Credentials credentials;  // 2
  bool operator==(const ListBoreholesRequest&) const = default;
};

struct ListLayersRequest {
  std::string id;           // 1
  Credentials credentials;  // 2
  bool operator==(const ListLayersRequest&) const = default;
};

struct ListBoreholesByFilterRequest {
  // Unlike GetBoreholeCountRequest.filters, this field is plain: an empty string is left out
  // rather than sent.
  std::string filters;      // 1: the filter tree as JSON text
  Credentials credentials;  // 2
  bool operator==(const ListBoreholesByFilterRequest&) const = default;
};

struct GetBoreholeCountRequest {
  // std::nullopt puts no filter field on the wire, while an engaged empty string is written.
  std::optional<std::string> filters;  // 1: the filter tree as JSON text
  Credentials credentials;             // 2
  bool operator==(const GetBoreholeCountRequest&) const = default;
};

struct ListBoreholesOnLineStringRequest {
  // Each point is encoded as one nested Point2 entry under field 1.
  std::vector<Point2> line_string;     // 1
  std::string srs;                     // 2
  // 0.0 is the default and is not written.
  double projection_distance = 0.0;    // 3
  std::optional<std::string> filters;  // 4: the filter tree as JSON text
  Credentials credentials;             // 5
  bool operator==(const ListBoreholesOnLineStringRequest&) const = default;
};

struct GetBoreholeMetadataRequest {
  std::vector<std::string> borehole_ids;  // 1
  Credentials credentials;                // 2
  bool operator==(const GetBoreholeMetadataRequest&) const = default;
};

struct ListLogsForBoreholesRequest {
  std::vector<std::string> ids;  // 1
  Credentials credentials;       // 2
  bool operator==(const ListLogsForBoreholesRequest&) const = default;
};

struct ListBoreholesWithLayersRequest {
  std::vector<std::string> ids;                       // 1
  std::string srs;                                    // 2
  // false is the default and is not written.
  bool vertical_depth_from_directional_data = false;  // 3
  Credentials credentials;                            // 4
  bool operator==(const ListBoreholesWithLayersRequest&) const = default;
};

struct ListBoreholesWithLayersWithPathRequest {
  std::vector<std::string> ids;  // 1
  std::string srs;               // 2
  Credentials credentials;       // 3
  bool operator==(const ListBoreholesWithLayersWithPathRequest&) const = default;
};

struct GetBoreholeTranslationRequest {
  std::vector<std::string> borehole_ids;  // 1
  std::string language_id;                // 2
  Credentials credentials;                // 3
  bool operator==(const GetBoreholeTranslationRequest&) const = default;
};

struct GetLayerTranslationRequest {
  std::vector<std::string> layer_ids;  // 1
  std::string language_id;             // 2
  Credentials credentials;             // 3
  bool operator==(const GetLayerTranslationRequest&) const = default;
};

struct ListLayersWithPathRequest {
  std::string id;           // 1
  std::string srs;          // 2
  Credentials credentials;  // 3
  bool operator==(const ListLayersWithPathRequest&) const = default;
};

struct GetLogValuesForBoreholesRequest {
  std::vector<LogValue> values;  // 1
  Credentials credentials;       // 2
  bool operator==(const GetLogValuesForBoreholesRequest&) const = default;
};

// Carries no credentials, only the language.
struct GetStratigraphyDataRequest {
  std::string language_id;  // 1
  bool operator==(const GetStratigraphyDataRequest&) const = default;
};

struct GetLithologyDataRequest {
  std::string language_id;  // 1
  bool operator==(const GetLithologyDataRequest&) const = default;
};

// Each element is encoded as a nested message under field 1.
struct ExportAllRequest {
  std::vector<RequestedBoreholeAllExport> requested_data;  // 1
  Credentials credentials;                                 // 2
  std::optional<std::string> language_id;                  // 3
  // 0.0 is left out when encoding, just like ExportLasRequest.default_step.
  double default_step = 0.0;                               // 4
  bool operator==(const ExportAllRequest&) const = default;
};

struct ExportCsvRequest {
  std::vector<std::string> borehole_ids;   // 1
  Credentials credentials;                 // 2
  std::optional<std::string> language_id;  // 3
  bool operator==(const ExportCsvRequest&) const = default;
};

struct ExportLasRequest {
  std::vector<RequestedBoreholeLasExport> requested_data;  // 1
  Credentials credentials;                                 // 2
  std::optional<std::string> language_id;                  // 3
  double default_step = 0.0;                               // 4
  bool operator==(const ExportLasRequest&) const = default;
};

// ---------------------------------------------------------------------------
// Metadata (received inside BoreholeMetadata, Layer and Lithology).

// google.protobuf.Timestamp; ranges are not checked when decoding.
struct Timestamp {
  std::int64_t seconds = 0;  // 1
  std::int32_t nanos = 0;    // 2
  bool operator==(const Timestamp&) const = default;
};

// Declared ahead because Link holds a MetadataValue and MetadataValue's variant holds a Link.
struct MetadataValue;

// A link whose label is again a metadata value. Copying copies the label.
struct Link {
  std::string href;                      // 1
  // The pointer breaks the size cycle: a MetadataValue held by value inside Link would have to
  // contain itself through the kLink member.
  std::unique_ptr<MetadataValue> label;  // 2: absent when null

  Link() = default;
  Link(std::string href_, std::unique_ptr<MetadataValue> label_)
      : href(std::move(href_)), label(std::move(label_)) {}
  // Written by hand because unique_ptr cannot be copied. It is defined after MetadataValue is
  // complete.
  Link(const Link& other);
  Link& operator=(const Link& other);
  // Moves transfer the label pointer without copying it, and the moved-from label becomes null.
  Link(Link&&) noexcept = default;
  Link& operator=(Link&&) noexcept = default;
  // Defined out of line, so that unique_ptr's deleter sees the complete MetadataValue type.
  ~Link();

  // A defaulted comparison would compare the label pointers, so two equal labels at different
  // addresses would compare unequal.
  friend bool operator==(const Link& a, const Link& b);
};

struct MetadataValue {
  // Members of the oneof `value`, by variant index (field number - 1).
  static constexpr std::size_t kInteger = 0;             // 1 int64
  static constexpr std::size_t kFloat = 1;               // 2 double
  static constexpr std::size_t kBool = 2;                // 3 bool
  static constexpr std::size_t kLiteralString = 3;       // 4 string
  // std::string and Timestamp each occur twice in Value, so std::get<std::string> or
  // std::holds_alternative<Timestamp> would not compile. Use the index instead, as in
  // std::get<MetadataValue::kTranslatableString>(*value).
  static constexpr std::size_t kTranslatableString = 4;  // 5 string
  static constexpr std::size_t kTimestamp = 5;           // 6 Timestamp
  static constexpr std::size_t kDate = 6;                // 7 Timestamp
  // This member makes MetadataValue recursive through Link::label.
  static constexpr std::size_t kLink = 7;                // 8 Link
  using Value = std::variant<std::int64_t, double, bool, std::string, std::string, Timestamp,
                             Timestamp, Link>;

  // std::nullopt means no member was set. An engaged variant holding int64 0 is a set kInteger
  // member, not an absence.
  std::optional<Value> value;  // oneof `value`
  // std::variant compares the index first, so a literal string and a translatable string with the
  // same text are unequal.
  bool operator==(const MetadataValue&) const = default;
};

// Deep copy: each nested label, and any link inside it, is copied in turn, so the copy shares no
// memory with the original.
inline Link::Link(const Link& other)
    : href(other.href),
      label(other.label ? std::make_unique<MetadataValue>(*other.label) : nullptr) {}
inline Link& Link::operator=(const Link& other) {
  // Self-assignment leaves the object unchanged.
  if (this != &other) {
    href = other.href;
    // The new label is built from other before the old one is released.
    label = other.label ? std::make_unique<MetadataValue>(*other.label) : nullptr;
  }
  return *this;
}
inline Link::~Link() = default;
// Compares labels by value, not by address.
inline bool operator==(const Link& a, const Link& b) {
  if (a.href != b.href) return false;
  // When either label is null, the two are equal only if both are null; one null label and one set
  // label give false.
  if (!a.label || !b.label) return !a.label && !b.label;
  return *a.label == *b.label;
}

struct Metadata {
  std::string key;                     // 1
  std::optional<MetadataValue> value;  // 2
  // The decoder accepts both wire forms, so positions 1 and 2 may arrive in one length-delimited
  // field or as two separate entries, and both give {1, 2}.
  std::vector<std::int32_t> positions;  // 3 (packed or unpacked)
  bool operator==(const Metadata&) const = default;
};

struct BoreholeMetadata {
  std::string borehole_id;         // 1
  std::vector<Metadata> metadata;  // 2
  bool operator==(const BoreholeMetadata&) const = default;
};

// ---------------------------------------------------------------------------
// Boreholes and layers.

struct Borehole {
  // Field number 2 is not used by this record.
  std::string id;             // 1
  double northing = 0.0;      // 3
  double easting = 0.0;       // 4
  double elevation = 0.0;     // 5
  std::string srs;            // 6
  double total_length = 0.0;  // 7
  bool operator==(const Borehole&) const = default;
};

struct BoreholeId {
  std::string borehole_id;  // 1
  bool operator==(const BoreholeId&) const = default;
};

struct BoreholeCountResponse {
  std::uint64_t count = 0;  // 1
  bool operator==(const BoreholeCountResponse&) const = default;
};

struct Stratigraphy {
  std::string key;    // 1
  std::string color;  // 2
  bool operator==(const Stratigraphy&) const = default;
};

struct Lithology {
  std::int32_t litho_rank = 0;     // 1
  std::string key;                 // 2
  std::vector<Metadata> metadata;  // 3
  bool operator==(const Lithology&) const = default;
};

struct Layer {
  std::string borehole_id;                               // 1
  std::string layer_id;                                  // 2
  double depth_from = 0.0;                               // 3
  double depth_to = 0.0;                                 // 4
  // Has explicit presence, so an absent value differs from a depth of 0.0. Field numbers jump from
  // 4 to 11.
  std::optional<double> vertical_depth_from;             // 11
  std::optional<double> vertical_depth_to;               // 12
  // A singular nested message, so it is std::nullopt when the received body has no field 13.
  std::optional<Stratigraphy> stratigraphy;              // 13
  std::vector<Lithology> lithology;                      // 14
  std::vector<std::string> rendered_lithology;           // 15
  std::vector<Metadata> metadata;                        // 16
  std::vector<std::string> main_lithology_components;    // 17
  bool operator==(const Layer&) const = default;
};

struct Point3 {
  double x = 0.0;  // 1
  double y = 0.0;  // 2
  double z = 0.0;  // 3
  bool operator==(const Point3&) const = default;
};

struct LayerWithPath {
  // Can be std::nullopt, so check it before use even though the record is named after a layer.
  std::optional<Layer> layer;  // 1
  std::vector<Point3> path;    // 2
  bool operator==(const LayerWithPath&) const = default;
};

struct BoreholeWithLayersChunk {
  static constexpr std::size_t kBorehole = 0;  // 1
  static constexpr std::size_t kLayer = 1;     // 2
  using Chunk = std::variant<Borehole, Layer>;
  // std::nullopt when the received chunk set no member. Otherwise chunk->index() equals kBorehole
  // or kLayer.
  std::optional<Chunk> chunk;  // oneof `chunk`
  bool operator==(const BoreholeWithLayersChunk&) const = default;
};

struct BoreholeWithLayersWithPathChunk {
  static constexpr std::size_t kBorehole = 0;       // 1
  static constexpr std::size_t kLayerWithPath = 1;  // 2
  using Chunk = std::variant<Borehole, LayerWithPath>;
  std::optional<Chunk> chunk;  // oneof `chunk`
  bool operator==(const BoreholeWithLayersWithPathChunk&) const = default;
};

struct BoreholeOnLineString {
  std::optional<Borehole> borehole;           // 1
  // Field number 2 is not used. Point2 is the same record that requests send.
  std::optional<Point2> projected_location;   // 3
  double distance_on_segment = 0.0;           // 4
  double distance_from_segment = 0.0;         // 5
  std::uint64_t segment = 0;                  // 6
  bool operator==(const BoreholeOnLineString&) const = default;
};

struct BoreholeOnLineStringChunk {
  static constexpr std::size_t kBoreholeOnLineString = 0;  // 1
  static constexpr std::size_t kLayerWithPath = 1;         // 2
  using Chunk = std::variant<BoreholeOnLineString, LayerWithPath>;
  std::optional<Chunk> chunk;  // oneof `chunk`
  bool operator==(const BoreholeOnLineStringChunk&) const = default;
};

// ---------------------------------------------------------------------------
// Logs.

struct LogInfo {
  std::string log_name;                 // 1
  std::string log_description;          // 2
  // std::nullopt differs from an engaged empty unit.
  std::optional<std::string> log_unit;  // 3
  bool operator==(const LogInfo&) const = default;
};

struct LogSummary {
  std::optional<LogInfo> log_info;  // 1
  // min and max have explicit presence, so an absent bound differs from 0.0.
  std::optional<double> min;        // 2
  std::optional<double> max;        // 3
  bool operator==(const LogSummary&) const = default;
};

struct ParameterInfo {
  std::string description;          // 1
  std::optional<std::string> unit;  // 2
  std::string value;                // 3
  bool operator==(const ParameterInfo&) const = default;
};

struct WellInfo {
  std::string description;          // 1
  std::optional<std::string> unit;  // 2
  std::string data;                 // 3
  bool operator==(const WellInfo&) const = default;
};

struct LogInfoForBorehole {
  std::string borehole_id;                               // 1
  std::vector<LogInfo> log_info;                         // 2
  // Keys are kept in ascending byte order whatever order the entries came in on the wire.
  std::map<std::string, ParameterInfo> parameter_info;   // 3
  std::map<std::string, WellInfo> well_info;             // 4
  std::optional<std::string> other;                      // 5
  bool operator==(const LogInfoForBorehole&) const = default;
};

struct OptionalValue {
  // Wraps one double so that each element of values can be absent, which a plain repeated double
  // cannot express.
  std::optional<double> value;  // 1
  bool operator==(const OptionalValue&) const = default;
};

struct LogValuesForBorehole {
  std::string borehole_id;            // 1
  std::optional<LogInfo> log_info;    // 2
  std::vector<OptionalValue> values;  // 3
  // Unlike values, the depths are plain doubles and cannot be absent one by one.
  std::vector<double> depth;          // 4 (packed or unpacked)
  bool operator==(const LogValuesForBorehole&) const = default;
};

// ---------------------------------------------------------------------------
// Reference data and translations.

struct StratigraphyData {
  std::string key;                        // 1
  std::optional<std::string> long_name;   // 2
  std::optional<std::string> short_name;  // 3
  bool operator==(const StratigraphyData&) const = default;
};

struct LithologyData {
  std::string key;                        // 1
  std::optional<std::string> long_name;   // 2
  std::optional<std::string> short_name;  // 3
  bool operator==(const LithologyData&) const = default;
};

struct LithologyTexture {
  std::string key;                     // 1
  std::optional<std::string> content;  // 2
  std::optional<std::string> color;    // 3
  bool operator==(const LithologyTexture&) const = default;
};

struct GetSupportedLanguagesResponse {
  // A repeated string; each element is one language entry from the response.
  std::vector<std::string> language;  // 1
  bool operator==(const GetSupportedLanguagesResponse&) const = default;
};

struct BoreholeTranslation {
  std::string borehole_id;                                  // 1
  std::optional<std::string> long_name;                     // 2
  std::optional<std::string> short_name;                    // 3
  // Iteration follows key byte order, not the order of the received entries.
  std::map<std::string, std::string> metadata_translation;  // 4
  bool operator==(const BoreholeTranslation&) const = default;
};

struct LayerLithologyTranslation {
  std::int32_t litho_rank = 0;                              // 1
  std::optional<std::string> percentage_text;               // 2
  std::map<std::string, std::string> metadata_translation;  // 3
  bool operator==(const LayerLithologyTranslation&) const = default;
};

struct LayerTranslation {
  std::string layer_id;                                           // 1
  std::vector<LayerLithologyTranslation> lithology_translations;  // 2
  std::map<std::string, std::string> metadata_translation;        // 3
  bool operator==(const LayerTranslation&) const = default;
};

// ---------------------------------------------------------------------------
// Export chunks.

struct ExportedBoreholeCsvMetadata {
  std::string borehole_id;                              // 1
  std::string basic_data_path_in_zip;                   // 2
  // Has explicit presence: std::nullopt differs from an engaged empty path.
  std::optional<std::string> layer_path_in_zip;         // 3
  std::optional<std::string> directional_path_in_zip;   // 4
  bool operator==(const ExportedBoreholeCsvMetadata&) const = default;
};

struct ExportedBoreholeLasMetadata {
  std::string borehole_id;                 // 1
  std::string path_in_zip;                 // 2
  bool is_original = false;                // 3
  bool includes_strat = false;             // 4
  bool includes_litho = false;             // 5
  std::vector<std::string> included_logs;  // 6
  bool operator==(const ExportedBoreholeLasMetadata&) const = default;
};

struct ExportLasMetadata {
  std::string path_in_zip;                 // 1
  bool is_original = false;                // 2
  std::vector<std::string> included_logs;  // 3
  bool operator==(const ExportLasMetadata&) const = default;
};

struct ExportAllMetadata {
  std::string borehole_id;                              // 1
  std::vector<ExportLasMetadata> las_metadata;          // 2
  std::string basic_data_path_in_zip;                   // 3
  std::optional<std::string> layer_path_in_zip;         // 4
  std::optional<std::string> directional_path_in_zip;   // 5
  bool operator==(const ExportAllMetadata&) const = default;
};

struct MissingLasExport {
  std::string borehole_id;               // 1
  std::string log;                       // 2
  // Field number 3 is not used by this record.
  bool not_all_original_rights = false;  // 4
  bool operator==(const MissingLasExport&) const = default;
};

struct ExportCsvResponseChunk {
  static constexpr std::size_t kMetadata = 0;  // 1
  // Raw bytes held in std::string. They may contain NUL bytes, so use size() rather than c_str()
  // to find their end.
  static constexpr std::size_t kData = 1;      // 2 bytes
  using Chunk = std::variant<ExportedBoreholeCsvMetadata, std::string>;
  // std::nullopt when the received chunk set no member.
  std::optional<Chunk> chunk;  // oneof `chunk`
  bool operator==(const ExportCsvResponseChunk&) const = default;
};

struct ExportLasResponseChunk {
  static constexpr std::size_t kMetadata = 0;          // 1
  static constexpr std::size_t kMissingLasExport = 1;  // 2
  // Tell the members apart by index, as in chunk->index() == kData.
  static constexpr std::size_t kData = 2;              // 3 bytes
  using Chunk = std::variant<ExportedBoreholeLasMetadata, MissingLasExport, std::string>;
  std::optional<Chunk> chunk;  // oneof `chunk`
  bool operator==(const ExportLasResponseChunk&) const = default;
};

struct ExportAllResponseChunk {
  static constexpr std::size_t kMetadata = 0;          // 1
  static constexpr std::size_t kMissingLasExport = 1;  // 2
  // The same indices as ExportLasResponseChunk, but kMetadata holds an ExportAllMetadata.
  static constexpr std::size_t kData = 2;              // 3 bytes
  using Chunk = std::variant<ExportAllMetadata, MissingLasExport, std::string>;
  std::optional<Chunk> chunk;  // oneof `chunk`
  bool operator==(const ExportAllResponseChunk&) const = default;
};

}  // namespace zud::proto
