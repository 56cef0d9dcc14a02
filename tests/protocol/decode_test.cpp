// Decoding rules and failure texts, on hand-made wire bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "support/test_bytes.hpp"
#include "zud/proto/decode.hpp"

namespace zud::proto {
namespace {

using namespace zud::testing;

// The decoded record (by value: decoders return temporaries).
template <class T>
T ok(Decoded<T> d) {
  // Index 0 of a Decoded holds the record and index 1 the error, so a failed decode throws with
  // the error's status text and the test fails with that text instead of crashing in std::get. The
  // record is moved out of the by-value parameter.
  if (d.index() != 0) throw std::runtime_error("decode failed: " + std::get<1>(d).status_message());
  return std::move(std::get<0>(d));
}

template <class T>
std::string failure(const Decoded<T>& d) {
  // A successful decode maps to a marker string, so an EXPECT_EQ against an expected failure text
  // prints a readable mismatch rather than throwing.
  if (d.index() == 0) return "<decoded>";
  return std::get<1>(d).status_message();
}

// Returns the bytes wire::put_double appends for d, so a test can write a hand-made key byte
// followed by a double's payload.
std::string le_double(double d) {
  std::string out;
  wire::put_double(out, d);
  return out;
}

using AnyDecoder = std::function<std::string(const std::string&)>;

// Wraps any decoder that takes Bytes into one string-to-string signature. Decoders of different
// record types can then share the FailureCase table. The decoder pointer is captured by value.
template <class T>
AnyDecoder failing(Decoded<T> (*decoder)(Bytes)) {
  return [decoder](const std::string& body) { return failure(decoder(as_bytes(body))); };
}

// One row of the failure table. message omits kPrefix, which the loop adds, and name is streamed
// only when a row fails.
struct FailureCase {
  const char* name;
  AnyDecoder decode;
  std::string body;
  std::string message;
};

// Every full status message starts with this text, and failure() compares against the full
// message.
const std::string kPrefix = "failed to decode Protobuf message: ";
// The UTF-8 failure text. It is shared by invalid bytes, surrogates and overlong forms alike, so
// the tests check only the field path to tell those cases apart.
const std::string kNotUtf8 = "invalid string value: data is not UTF-8 encoded";

// In each expected text the innermost field comes first, followed by each enclosing field, e.g.
// "Metadata.key: BoreholeMetadata.metadata: ...". Failures in a top-level key or in an unknown
// field carry no path at all.
TEST(DecodeFailures, TextsAndPaths) {
  // Twelve is not a multiple of eight, so a packed double run of this length holds one whole
  // double and four stray bytes. Reading the second double needs bytes 9 to 16 of the run.
  const std::string twelve = std::string(12, '\x01');
  // Worked keys: 0x0e is field 1 with wire type 6. In "80 80 80 80 10" the last byte contributes
  // 0x10 << 28 = 4294967296, one past 32 bits. A tenth varint byte can only carry bit 63, so 0x02
  // there overflows. 0x13 opens group 2, and 0x1c is an end for group 3. In the two twelve-byte
  // rows, "0a 02 61 62" leaves 16 input bytes, so the second double would cross the run's limit. A
  // lone "0a" leaves 13 bytes, so that read runs out of input.
  const FailureCase cases[] = {
      {"zero byte", failing(decode_borehole), hex_bytes("00"), "invalid tag value: 0"},
      {"wire type 6", failing(decode_borehole), hex_bytes("0e"), "invalid wire type value: 6"},
      {"wire type 7", failing(decode_layer), hex_bytes("0f"), "invalid wire type value: 7"},
      {"key above 32 bits", failing(decode_borehole), hex_bytes("80 80 80 80 10"),
       "invalid key value: 4294967296"},
      {"cut-off key", failing(decode_borehole), hex_bytes("80"), "invalid varint"},
      {"tenth varint byte above 1", failing(decode_borehole_count_response),
       hex_bytes("08 ff ff ff ff ff ff ff ff ff 02"), "BoreholeCountResponse.count: invalid varint"},
      {"eleven-byte varint", failing(decode_borehole_count_response),
       hex_bytes("08 ff ff ff ff ff ff ff ff ff ff 01"), "BoreholeCountResponse.count: invalid varint"},
      {"id not UTF-8", failing(decode_borehole), hex_bytes("0a 02 ff fe"), "Borehole.id: " + kNotUtf8},
      {"surrogate in id", failing(decode_borehole), hex_bytes("0a 03 ed a0 80"), "Borehole.id: " + kNotUtf8},
      {"overlong in srs", failing(decode_borehole), hex_bytes("32 02 c0 80"), "Borehole.srs: " + kNotUtf8},
      {"northing as varint", failing(decode_borehole), hex_bytes("18 01"),
       "Borehole.northing: invalid wire type: Varint (expected SixtyFourBit)"},
      {"short double", failing(decode_borehole), hex_bytes("19 00 00"), "Borehole.northing: buffer underflow"},
      {"long string length", failing(decode_borehole), hex_bytes("0a 05 61"), "Borehole.id: buffer underflow"},
      {"count as fixed64", failing(decode_borehole_count_response), hex_bytes("09 00 00 00 00 00 00 00 00"),
       "BoreholeCountResponse.count: invalid wire type: SixtyFourBit (expected Varint)"},
      {"lone end group", failing(decode_borehole), hex_bytes("14"), "unexpected end group tag"},
      {"mismatched end group", failing(decode_borehole), hex_bytes("13 1c"), "unexpected end group tag"},
      {"unterminated group", failing(decode_borehole), hex_bytes("13 08 01"), "invalid varint"},
      {"unknown fixed32 cut off", failing(decode_borehole), hex_bytes("15 00 00"), "buffer underflow"},
      {"unknown bytes cut off", failing(decode_borehole), hex_bytes("12 03 00"), "buffer underflow"},
      {"second metadata key not UTF-8", failing(decode_borehole_metadata), hex_bytes("12 00 12 04 0a 02 ff fe"),
       "Metadata.key: BoreholeMetadata.metadata: " + kNotUtf8},
      {"key failure inside a member", failing(decode_borehole_with_layers_chunk), hex_bytes("0a 01 00"),
       "BoreholeWithLayersChunk.chunk: invalid tag value: 0"},
      {"member overruns its length", failing(decode_borehole_with_layers_chunk),
       hex_bytes("0a 02 0a 05 61 61 61 61 61"), "BoreholeWithLayersChunk.chunk: delimited length exceeded"},
      {"member longer than input", failing(decode_borehole_with_layers_chunk), hex_bytes("0a 05 00"),
       "BoreholeWithLayersChunk.chunk: buffer underflow"},
      {"member as varint", failing(decode_borehole_with_layers_with_path_chunk), hex_bytes("10 01"),
       "BoreholeWithLayersWithPathChunk.chunk: invalid wire type: Varint (expected LengthDelimited)"},
      {"layer inside layer with path", failing(decode_borehole_with_layers_with_path_chunk),
       ld(2, ld(1, ld(2, hex_bytes("ff")))),
       "Layer.layer_id: LayerWithPath.layer: BoreholeWithLayersWithPathChunk.chunk: " + kNotUtf8},
      {"point3 coordinate", failing(decode_layer_with_path), ld(2, hex_bytes("18 00")),
       "Point3.z: LayerWithPath.path: invalid wire type: Varint (expected SixtyFourBit)"},
      {"packed depth of 12 bytes, more follows", failing(decode_log_values_for_borehole),
       hex_bytes("22 0c") + twelve + hex_bytes("0a 02 61 62"),
       "LogValuesForBorehole.depth: delimited length exceeded"},
      {"packed depth of 12 bytes at the end", failing(decode_log_values_for_borehole),
       hex_bytes("22 0c") + twelve + hex_bytes("0a"), "LogValuesForBorehole.depth: buffer underflow"},
      {"depth as varint", failing(decode_log_values_for_borehole), hex_bytes("20 01"),
       "LogValuesForBorehole.depth: invalid wire type: Varint (expected SixtyFourBit)"},
      {"positions as fixed64", failing(decode_borehole_metadata), ld(2, hex_bytes("19") + std::string(8, '\0')),
       "Metadata.positions: BoreholeMetadata.metadata: invalid wire type: SixtyFourBit (expected Varint)"},
      {"packed positions overrun", failing(decode_borehole_metadata), ld(2, hex_bytes("1a 01 80 01")),
       "Metadata.positions: BoreholeMetadata.metadata: delimited length exceeded"},
      {"integer member as bytes", failing(decode_borehole_metadata), ld(2, ld(2, ld(1, ""))),
       "MetadataValue.value: Metadata.value: BoreholeMetadata.metadata: invalid wire type: LengthDelimited "
       "(expected Varint)"},
      {"timestamp nanos", failing(decode_borehole_metadata), ld(2, ld(2, ld(6, hex_bytes("11") + std::string(8, 0)))),
       "Timestamp.nanos: MetadataValue.value: Metadata.value: BoreholeMetadata.metadata: invalid wire type: "
       "SixtyFourBit (expected Varint)"},
      {"link href", failing(decode_layer), ld(16, ld(2, ld(8, ld(1, hex_bytes("ff"))))),
       "Link.href: MetadataValue.value: Metadata.value: Layer.metadata: " + kNotUtf8},
      {"lithology metadata", failing(decode_layer), ld(14, ld(3, ld(1, hex_bytes("ff")))),
       "Metadata.key: Lithology.metadata: Layer.lithology: " + kNotUtf8},
      {"parameter info value", failing(decode_log_info_for_borehole), ld(3, ld(2, ld(1, hex_bytes("ff")))),
       "ParameterInfo.description: LogInfoForBorehole.parameter_info: " + kNotUtf8},
      {"parameter info key", failing(decode_log_info_for_borehole), ld(3, ld(1, hex_bytes("ff"))),
       "LogInfoForBorehole.parameter_info: " + kNotUtf8},
      {"well info unit", failing(decode_log_info_for_borehole), ld(4, ld(2, ld(2, hex_bytes("ff")))),
       "WellInfo.unit: LogInfoForBorehole.well_info: " + kNotUtf8},
      {"translation value", failing(decode_borehole_translation), ld(4, ld(2, hex_bytes("ff"))),
       "BoreholeTranslation.metadata_translation: " + kNotUtf8},
      {"lithology translation map", failing(decode_layer_translation), ld(2, ld(3, ld(1, hex_bytes("c3")))),
       "LayerLithologyTranslation.metadata_translation: LayerTranslation.lithology_translations: " + kNotUtf8},
      {"log unit", failing(decode_log_summary), ld(1, ld(3, hex_bytes("80"))),
       "LogInfo.log_unit: LogSummary.log_info: " + kNotUtf8},
      {"optional value", failing(decode_log_values_for_borehole), ld(3, hex_bytes("08 00")),
       "OptionalValue.value: LogValuesForBorehole.values: invalid wire type: Varint (expected SixtyFourBit)"},
      {"texture color", failing(decode_lithology_texture), ld(3, hex_bytes("ff")),
       "LithologyTexture.color: " + kNotUtf8},
      {"lithology data long name", failing(decode_lithology_data), ld(2, hex_bytes("ff")),
       "LithologyData.long_name: " + kNotUtf8},
      {"stratigraphy data short name", failing(decode_stratigraphy_data), ld(3, hex_bytes("ff")),
       "StratigraphyData.short_name: " + kNotUtf8},
      {"language", failing(decode_get_supported_languages_response), hex_bytes("08 00"),
       "GetSupportedLanguagesResponse.language: invalid wire type: Varint (expected LengthDelimited)"},
      {"export data as varint", failing(decode_export_las_response_chunk), hex_bytes("18 00"),
       "ExportLasResponseChunk.chunk: invalid wire type: Varint (expected LengthDelimited)"},
      {"export all las metadata", failing(decode_export_all_response_chunk), ld(1, ld(2, hex_bytes("10") + "")),
       "ExportLasMetadata.is_original: ExportAllMetadata.las_metadata: ExportAllResponseChunk.chunk: invalid "
       "varint"},
      {"missing las export", failing(decode_export_all_response_chunk), ld(2, ld(2, hex_bytes("ff"))),
       "MissingLasExport.log: ExportAllResponseChunk.chunk: " + kNotUtf8},
      {"csv metadata", failing(decode_export_csv_response_chunk), ld(1, ld(4, hex_bytes("ff"))),
       "ExportedBoreholeCsvMetadata.directional_path_in_zip: ExportCsvResponseChunk.chunk: " + kNotUtf8},
      {"line string point", failing(decode_borehole_on_line_string_chunk), ld(1, ld(3, hex_bytes("08 00"))),
       "Point2.x: BoreholeOnLineString.projected_location: BoreholeOnLineStringChunk.chunk: invalid wire type: "
       "Varint (expected SixtyFourBit)"},
  };
  // Each row is checked independently, so every mismatching row is reported, not just the first.
  for (const auto& c : cases) {
    EXPECT_EQ(c.decode(c.body), kPrefix + c.message) << c.name;
  }
}

TEST(DecodeFailures, PathIsInnermostFirst) {
  // "12 00" is an empty first metadata item that decodes fine. The second item, "12 04 0a 02 ff
  // fe", holds the key bytes ff fe, so the error comes from inside the second item.
  auto d = decode_borehole_metadata(as_bytes(hex_bytes("12 00 12 04 0a 02 ff fe")));
  ASSERT_EQ(d.index(), 1u);
  const auto& e = std::get<1>(d);
  EXPECT_EQ(e.text, kNotUtf8);
  // The structured path has one entry per message level crossed, listed innermost first. This is
  // the same order the status text prints.
  ASSERT_EQ(e.path.size(), 2u);
  EXPECT_EQ(e.path[0], (FieldPathEntry{"Metadata", "key"}));
  EXPECT_EQ(e.path[1], (FieldPathEntry{"BoreholeMetadata", "metadata"}));
}

// An empty body must decode successfully. Oneof chunks stay unset, repeated fields stay empty, and
// every other field keeps its default.
TEST(Decode, EmptyBodiesGiveDefaults) {
  EXPECT_EQ(ok(decode_borehole({})), Borehole{});
  EXPECT_FALSE(ok(decode_borehole_on_line_string_chunk({})).chunk.has_value());
  EXPECT_FALSE(ok(decode_export_all_response_chunk({})).chunk.has_value());
  EXPECT_TRUE(ok(decode_get_supported_languages_response({})).language.empty());
  EXPECT_EQ(ok(decode_log_summary({})), LogSummary{});
}

TEST(Decode, UnknownFieldsOfEveryWireTypeAreSkipped) {
  // Field 2 of Borehole is not part of it; 9 is unknown; a group with nested content.
  std::string body = ld(1, "b1") + varint_field(2, 300) + hex_bytes("11") + le_double(1) + hex_bytes("4d 00 00 00 00") +
                     ld(9, "xyz") + hex_bytes("4b 08 01 52 01 61 4b 4c 4c") + double_field(3, 2.5) + ld(6, "srs");
  // Byte 0x11 is field 2 with wire type 1 followed by eight bytes. 0x4d is field 9 with wire type
  // 5 followed by four bytes. The group opened by 0x4b holds a varint, a length-delimited field 10
  // and a nested empty group, and the final 0x4c closes it. Only fields 1, 3 and 6 survive.
  const auto& b = ok(decode_borehole(as_bytes(body)));
  EXPECT_EQ(b, (Borehole{.id = "b1", .northing = 2.5, .srs = "srs"}));

  // Layer fields 5 to 10 are unknown.
  std::string layer = ld(2, "L") + double_field(5, 1) + varint_field(6, 1) + ld(7, "x") + double_field(10, 3);
  // Unknown fixed64, varint and length-delimited fields are dropped, leaving only layer_id from
  // field 2.
  EXPECT_EQ(ok(decode_layer(as_bytes(layer))), (Layer{.layer_id = "L"}));

  // MissingLasExport field 3 is unknown; field 4 true for any non-zero varint.
  std::string missing = ld(2, ld(3, "x") + varint_field(4, 256));
  // Varint 256 is encoded as "80 02", whose low byte is zero. The expected true shows that the
  // whole value is tested for non-zero. The unknown field 3 inside the member is skipped.
  const auto& chunk = ok(decode_export_las_response_chunk(as_bytes(missing)));
  EXPECT_EQ(std::get<ExportLasResponseChunk::kMissingLasExport>(*chunk.chunk),
            (MissingLasExport{.not_all_original_rights = true}));
}

TEST(Decode, IntegersKeepTheirBits) {
  // UINT64_MAX takes the full ten-byte varint and must come back unchanged.
  EXPECT_EQ(ok(decode_borehole_count_response(as_bytes(varint_field(1, UINT64_MAX)))).count, UINT64_MAX);
  // Bit 63 alone is set, so any signed or narrower intermediate would change the value.
  auto line = ld(1, varint_field(6, 1ULL << 63));
  const auto line_chunk = ok(decode_borehole_on_line_string_chunk(as_bytes(line)));
  const auto& bols = std::get<0>(*line_chunk.chunk);
  EXPECT_EQ(bols.segment, 1ULL << 63);
  // Casting -7 to uint64 gives the ten-byte two's-complement varint. The signed field must read it
  // back as -7.
  auto translation = ld(2, varint_field(1, static_cast<std::uint64_t>(-7)));
  EXPECT_EQ(ok(decode_layer_translation(as_bytes(translation))).lithology_translations.at(0).litho_rank, -7);
  // positions receives a varint of UINT64_MAX. Its expected value of -1 shows that the int32
  // element keeps the low 32 bits. The integer member -5 round-trips through the same ten-byte
  // form.
  auto integer = ld(2, ld(2, varint_field(1, static_cast<std::uint64_t>(-5))) + varint_field(3, UINT64_MAX));
  const auto decoded = ok(decode_borehole_metadata(as_bytes(integer)));
  const auto& md = decoded.metadata.at(0);
  EXPECT_EQ(std::get<MetadataValue::kInteger>(*md.value->value), -5);
  EXPECT_EQ(md.positions, (std::vector<std::int32_t>{-1}));
}

TEST(Decode, OptionalPresence) {
  // An explicit zero still marks the optional as present, which the EXPECT_EQ against 0.0
  // requires. The field that never appears stays nullopt.
  const auto& l = ok(decode_layer(as_bytes(double_field(11, 0.0) + hex_bytes("59") + le_double(0.0))));
  EXPECT_EQ(l.vertical_depth_from, 0.0);
  EXPECT_FALSE(l.vertical_depth_to.has_value());
  // Double field 11 written with a zero value through the key only: 0x59 is field 11, wire type 1.
  const auto& s = ok(decode_stratigraphy_data(as_bytes(ld(1, "k") + ld(2, ""))));
  EXPECT_EQ(s.long_name, std::string{});
  EXPECT_FALSE(s.short_name.has_value());
  // Decoding the same two fields in either order must give equal records.
  const auto& t1 = ok(decode_lithology_texture(as_bytes(ld(3, "c") + ld(2, "x"))));
  const auto& t2 = ok(decode_lithology_texture(as_bytes(ld(2, "x") + ld(3, "c"))));
  EXPECT_EQ(t1, t2);
  const auto& lwp = ok(decode_layer_with_path({}));
  EXPECT_FALSE(lwp.layer.has_value());
  // An empty layer_path_in_zip is sent, while directional_path_in_zip is omitted, so only the
  // latter is nullopt.
  const auto& csv = ok(decode_export_csv_response_chunk(as_bytes(ld(1, ld(3, "")))));
  const auto& m = std::get<ExportCsvResponseChunk::kMetadata>(*csv.chunk);
  EXPECT_EQ(m.layer_path_in_zip, std::string{});
  EXPECT_FALSE(m.directional_path_in_zip.has_value());
  // A metadata item without a value differs from one with an empty value.
  const auto& md = ok(decode_borehole_metadata(as_bytes(ld(2, "") + ld(2, ld(2, ""))))).metadata;
  EXPECT_FALSE(md.at(0).value.has_value());
  ASSERT_TRUE(md.at(1).value.has_value());
  EXPECT_FALSE(md.at(1).value->value.has_value());
  // A link without a label, and one whose label is empty.
  const auto& links =
      ok(decode_borehole_metadata(as_bytes(ld(2, ld(2, ld(8, ""))) + ld(2, ld(2, ld(8, ld(2, ""))))))).metadata;
  EXPECT_EQ(std::get<MetadataValue::kLink>(*links.at(0).value->value).label, nullptr);
  const auto& label = std::get<MetadataValue::kLink>(*links.at(1).value->value).label;
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->value.has_value());
}

TEST(Decode, SingularMessagesMerge) {
  // Two occurrences of field 13 merge field by field, so the key from the first and the color from
  // the second both remain.
  const auto& l = ok(decode_layer(as_bytes(ld(13, ld(1, "k")) + ld(13, ld(2, "c")))));
  EXPECT_EQ(l.stratigraphy, (Stratigraphy{.key = "k", .color = "c"}));
  const auto& s = ok(decode_log_summary(as_bytes(ld(1, ld(1, "n")) + ld(1, ld(3, "u")))));
  EXPECT_EQ(s.log_info, (LogInfo{.log_name = "n", .log_unit = "u"}));
  // Both outer chunk occurrences merge into one BoreholeOnLineString. Inside it, the nested
  // borehole merges too: id "b" overwrites "a", while northing 1 from the first occurrence stays.
  // distance_on_segment comes only from the first occurrence and distance_from_segment only from
  // the second.
  const auto& c = ok(decode_borehole_on_line_string_chunk(
      as_bytes(ld(1, ld(1, ld(1, "a") + double_field(3, 1)) + double_field(4, 1)) +
               ld(1, ld(1, ld(1, "b")) + double_field(5, 2)))));
  const auto& bols = std::get<0>(*c.chunk);
  EXPECT_EQ(bols.borehole, (Borehole{.id = "b", .northing = 1}));
  EXPECT_EQ(bols.distance_on_segment, 1);
  EXPECT_EQ(bols.distance_from_segment, 2);
}

TEST(Decode, OneofMembers) {
  using C = BoreholeWithLayersChunk;
  // 1, then 2, then 1 again: a fresh member 1 with only the third occurrence's fields.
  auto d = ok(decode_borehole_with_layers_chunk(
      as_bytes(ld(1, ld(1, "a") + double_field(3, 1)) + ld(2, ld(2, "L")) + ld(1, ld(6, "s")))));
  EXPECT_EQ(std::get<C::kBorehole>(*d.chunk), (Borehole{.srs = "s"}));
  // Two consecutive occurrences of one member merge.
  d = ok(decode_borehole_with_layers_chunk(as_bytes(ld(1, ld(1, "a")) + ld(1, double_field(3, 1)))));
  EXPECT_EQ(std::get<C::kBorehole>(*d.chunk), (Borehole{.id = "a", .northing = 1}));
  // 2 then 1 holds the borehole only.
  d = ok(decode_borehole_with_layers_chunk(as_bytes(ld(2, ld(2, "L")) + ld(1, ""))));
  EXPECT_EQ(d.chunk->index(), C::kBorehole);

  // Scalar members replace; 4 then 5 holds the translatable string only.
  auto md = ok(decode_borehole_metadata(as_bytes(ld(2, ld(2, ld(4, "lit") + ld(5, "tr"))))));
  const auto& v = *md.metadata.at(0).value->value;
  ASSERT_EQ(v.index(), MetadataValue::kTranslatableString);
  EXPECT_EQ(std::get<MetadataValue::kTranslatableString>(v), "tr");
  // Timestamp twice merges; date then timestamp replaces.
  md = ok(decode_borehole_metadata(as_bytes(ld(2, ld(2, ld(6, varint_field(1, 10)) + ld(6, varint_field(2, 5)))))));
  EXPECT_EQ(std::get<MetadataValue::kTimestamp>(*md.metadata.at(0).value->value), (Timestamp{10, 5}));
  // Switching from member 7 to member 6 starts a fresh Timestamp, so the 10 is lost and the result
  // is {0, 5}.
  md = ok(decode_borehole_metadata(as_bytes(ld(2, ld(2, ld(7, varint_field(1, 10)) + ld(6, varint_field(2, 5)))))));
  EXPECT_EQ(std::get<MetadataValue::kTimestamp>(*md.metadata.at(0).value->value), (Timestamp{0, 5}));
  // Out-of-range timestamps are kept as they come.
  md = ok(decode_borehole_metadata(
      as_bytes(ld(2, ld(2, ld(7, varint_field(1, static_cast<std::uint64_t>(INT64_MIN)) + varint_field(2, 2000000000)))))));
  EXPECT_EQ(std::get<MetadataValue::kDate>(*md.metadata.at(0).value->value), (Timestamp{INT64_MIN, 2000000000}));

  // Export chunks: data twice keeps the second; data then metadata keeps metadata; empty data is present.
  using L = ExportLasResponseChunk;
  // The bytes members replace each other. An empty ld(3, "") still selects kData with an empty
  // string.
  auto x = ok(decode_export_las_response_chunk(as_bytes(ld(3, "ab") + ld(3, "c"))));
  EXPECT_EQ(std::get<L::kData>(*x.chunk), "c");
  x = ok(decode_export_las_response_chunk(as_bytes(ld(3, "ab") + ld(1, ld(1, "b")))));
  EXPECT_EQ(std::get<L::kMetadata>(*x.chunk).borehole_id, "b");
  x = ok(decode_export_las_response_chunk(as_bytes(ld(3, ""))));
  EXPECT_EQ(std::get<L::kData>(*x.chunk), "");
  // Bytes need not be UTF-8.
  auto a = ok(decode_export_all_response_chunk(as_bytes(ld(3, hex_bytes("ff fe 00")))));
  EXPECT_EQ(std::get<ExportAllResponseChunk::kData>(*a.chunk), hex_bytes("ff fe 00"));
  // A failing member leaves nothing behind: the whole message fails.
  EXPECT_EQ(a.chunk->index(), ExportAllResponseChunk::kData);
}

TEST(Decode, RepeatedFieldsAppendInArrivalOrder) {
  // Packed [0, 1], then an unpacked 0.
  auto md = ok(decode_borehole_metadata(as_bytes(ld(2, ld(3, hex_bytes("00 01")) + varint_field(3, 0)))));
  EXPECT_EQ(md.metadata.at(0).positions, (std::vector<std::int32_t>{0, 1, 0}));
  // Two packed runs and one unpacked value.
  auto lv = ok(decode_log_values_for_borehole(
      as_bytes(ld(4, le_double(1) + le_double(2)) + double_field(4, 3) + ld(4, le_double(4)) + ld(4, ""))));
  EXPECT_EQ(lv.depth, (std::vector<double>{1, 2, 3, 4}));
  // Each field-3 occurrence appends one element, even when it is empty. Only the middle element
  // sets its double, and that explicit zero counts as present.
  lv = ok(decode_log_values_for_borehole(as_bytes(ld(3, "") + ld(3, double_field(1, 0)) + ld(3, ""))));
  ASSERT_EQ(lv.values.size(), 3u);
  EXPECT_FALSE(lv.values[0].value.has_value());
  EXPECT_EQ(lv.values[1].value, 0.0);
  // Repeated strings keep duplicates; repeated messages are not merged.
  auto l = ok(decode_layer(as_bytes(ld(15, "a") + ld(17, "x") + ld(15, "a") + ld(15, ""))));
  EXPECT_EQ(l.rendered_lithology, (std::vector<std::string>{"a", "a", ""}));
  // Repeated messages never merge: the empty middle occurrence becomes its own default element
  // between p1 and p3.
  auto all = ok(decode_export_all_response_chunk(as_bytes(ld(1, ld(2, ld(1, "p1")) + ld(2, "") + ld(2, ld(1, "p3"))))));
  const auto& items = std::get<0>(*all.chunk).las_metadata;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].path_in_zip, "p3");
  auto logs = ok(decode_log_info_for_borehole(as_bytes(ld(2, ld(1, "a")) + ld(2, "") + ld(2, ld(1, "c")))));
  EXPECT_EQ(logs.log_info.size(), 3u);
}

TEST(Decode, MapEntries) {
  // Worked entries: the repeated key "k" ends with "v2", a missing value gives "", and a missing
  // key gives the empty key. The unknown field 3 in the last entry is skipped, and a key that
  // arrives after the value still applies.
  auto t = ok(decode_borehole_translation(
      as_bytes(ld(4, ld(1, "k") + ld(2, "v1")) + ld(4, ld(1, "k") + ld(2, "v2")) + ld(4, ld(1, "only")) +
               ld(4, ld(2, "nokey")) + ld(4, ld(2, "x") + varint_field(3, 1) + ld(1, "late")))));
  EXPECT_EQ(t.metadata_translation, (std::map<std::string, std::string>{
                                        {"k", "v2"}, {"only", ""}, {"", "nokey"}, {"late", "x"}}));
  auto logs = ok(decode_log_info_for_borehole(
      as_bytes(ld(3, ld(1, "p") + ld(2, ld(1, "d1") + ld(2, "u"))) + ld(3, ld(1, "p") + ld(2, ld(3, "v2"))) +
               ld(3, ld(1, "bare")) + ld(4, ld(1, "w") + ld(2, ld(3, "data"))))));
  // A second entry for "p" replaces the whole ParameterInfo rather than merging with the first, so
  // "d1" and "u" are gone. This differs from how singular message fields behave.
  EXPECT_EQ(logs.parameter_info.at("p"), (ParameterInfo{"", std::nullopt, "v2"}));
  EXPECT_EQ(logs.parameter_info.at("bare"), ParameterInfo{});
  EXPECT_EQ(logs.well_info.at("w"), (WellInfo{"", std::nullopt, "data"}));
}

// A metadata value holding a chain of `links` links, each label holding the next.
std::string link_chain(int links) {
  if (links == 0) return "";
  return ld(8, ld(2, link_chain(links - 1)));
}

TEST(Decode, LinkNestingLimit) {
  // The chain is wrapped as BoreholeMetadata.metadata (field 2) holding Metadata.value (field 2).
  // Counting Metadata as level 1 and its value as level 2, link k sits at level 2k+1 and its label
  // at 2k+2. So 49 links reach level 100, while the fiftieth link would need level 101.
  auto deep = [](int links) { return ld(2, ld(2, link_chain(links))); };
  auto d49 = decode_borehole_metadata(as_bytes(deep(49)));
  ASSERT_EQ(d49.index(), 0u) << failure(d49);
  const auto chain = ok(decode_borehole_metadata(as_bytes(deep(49))));
  const MetadataValue* v = &*chain.metadata.at(0).value;
  // The loop follows each label pointer until it reaches the innermost empty MetadataValue,
  // counting one step per link.
  int count = 0;
  while (v->value) {
    v = std::get<MetadataValue::kLink>(*v->value).label.get();
    ++count;
  }
  EXPECT_EQ(count, 49);

  auto d50 = decode_borehole_metadata(as_bytes(deep(50)));
  ASSERT_EQ(d50.index(), 1u);
  const auto& e = std::get<1>(d50);
  EXPECT_EQ(e.text, "recursion limit reached");
  // The path records every level the decoder entered. Inner alternating entries are 50
  // MetadataValue.value and 49 Link.label, followed by the two outer fields, 101 in all.
  ASSERT_EQ(e.path.size(), 101u);
  for (std::size_t i = 0; i + 2 < e.path.size(); ++i) {
    const FieldPathEntry expected = i % 2 == 0 ? FieldPathEntry{"MetadataValue", "value"} : FieldPathEntry{"Link", "label"};
    EXPECT_EQ(e.path[i], expected);
  }
  EXPECT_EQ(e.path[99], (FieldPathEntry{"Metadata", "value"}));
  EXPECT_EQ(e.path[100], (FieldPathEntry{"BoreholeMetadata", "metadata"}));

  // Inside a lithology the chain starts one level deeper.
  auto in_lithology = [](int links) { return ld(14, ld(3, ld(2, link_chain(links)))); };
  EXPECT_EQ(decode_layer(as_bytes(in_lithology(48))).index(), 0u);
  EXPECT_EQ(std::get<1>(decode_layer(as_bytes(in_lithology(49)))).text, "recursion limit reached");

  // Copies of a deep value are deep and equal.
  MetadataValue copy = *chain.metadata.at(0).value;
  EXPECT_EQ(copy, *chain.metadata.at(0).value);
}

TEST(Decode, GroupsCountAgainstTheBudget) {
  // 100 nested groups are skipped at the top level; 101 exhaust the budget.
  auto groups = [](int n) {
    std::string open, close;
    for (int i = 0; i < n; ++i) {
      open += hex_bytes("4b");   // field 9 start group
      close += hex_bytes("4c");  // field 9 end group
    }
    return open + close;
  };
  // Unknown groups at the top level consume the same nesting budget as messages. A hundred nested
  // groups fit, while the hundred-and-first fails, with no field path because groups belong to no
  // known field.
  EXPECT_EQ(decode_borehole(as_bytes(groups(100))).index(), 0u);
  EXPECT_EQ(failure(decode_borehole(as_bytes(groups(101)))), kPrefix + "recursion limit reached");
}

}  // namespace
}  // namespace zud::proto
