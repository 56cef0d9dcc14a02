/*
 * Checks the conversions from the wire metadata and layer types into client records, and the merge
 * of two log-info records for the same borehole. Each conversion that can fail returns a variant
 * of record or Error, and every failure shown here is ErrorKind::Internal with one of two fixed
 * messages. The helpers build both sides of a comparison by variant index, so a row's input and
 * its expected record name the same member. Layer tests also check that a bad value anywhere fails
 * the whole layer, in a fixed order.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "zud/client/records.hpp"

namespace zud::client {
namespace {

using P = proto::MetadataValue;
using R = MetadataValueRecord;
using LP = LayerMetadataPosition;

template <std::size_t I, typename T>
P pv(T&& v) {
  return P{P::Value(std::in_place_index<I>, std::forward<T>(v))};
}
// Mirror of pv for the record side, so an expected value is built exactly as its input was.
template <std::size_t I, typename T>
R rv(T&& v) {
  return R{R::Value(std::in_place_index<I>, std::forward<T>(v))};
}
// A present label is moved into its own heap-allocated P and an absent one becomes nullptr, so
// passing one plink as another's label builds nested links such as the "link two deep" row.
P plink(std::string href, std::optional<P> label) {
  return pv<P::kLink>(proto::Link(std::move(href), label ? std::make_unique<P>(std::move(*label)) : nullptr));
}
// Builds the expected record link with the same nesting as plink, so the two sides line up level
// by level.
R rlink(std::string href, std::optional<R> label) {
  return rv<R::kLink>(MetadataLink{std::move(href), label ? std::make_unique<R>(std::move(*label)) : nullptr});
}
// Seconds and nanoseconds counted from 1970-01-01, as the expected dates in the table show; pdate
// builds the same pair under the date member.
P pts(std::int64_t s, std::int32_t n) { return pv<P::kTimestamp>(proto::Timestamp{s, n}); }
P pdate(std::int64_t s, std::int32_t n) { return pv<P::kDate>(proto::Timestamp{s, n}); }

// The exact messages an Internal error must carry: one for a value whose variant holds no member,
// one for a time that cannot be converted.
constexpr std::string_view kNoValue = "Metadata value holds no value";
constexpr std::string_view kOutOfRange = "Timestamp is out of range";
// The extremes of the seconds field, used to show that conversion rejects them with an error
// rather than overflowing.
constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();

// One table row: a named input plus either the record it must become or the message of the error
// it must raise.
struct ValueCase {
  const char* name;
  P input;
  std::variant<R, std::string_view> expected;  // record, or the Internal error's message
};

// Plain members pass through unchanged, while timestamps split into a civil date, a second of the
// day and the nanoseconds.
TEST(ConvertMetadataValue, Table) {
  std::vector<ValueCase> cases;
  cases.push_back({"integer", pv<P::kInteger>(std::int64_t{-5}), rv<R::kInteger>(std::int64_t{-5})});
  cases.push_back({"float", pv<P::kFloat>(2.5), rv<R::kFloat>(2.5)});
  cases.push_back({"bool", pv<P::kBool>(true), rv<R::kBool>(true)});
  cases.push_back({"literal", pv<P::kLiteralString>(std::string("lit")), rv<R::kLiteralString>(std::string("lit"))});
  cases.push_back({"translatable", pv<P::kTranslatableString>(std::string("tr")),
                   rv<R::kTranslatableString>(std::string("tr"))});
  // Worked example: -1 second is the last second before 1970, so the date is 1969-12-31 and the
  // second of the day is 86400 - 1 = 86399.
  cases.push_back({"seconds -1", pts(-1, 0), rv<R::kTimestamp>(DateTime{{1969, 12, 31}, 86399, 0})});
  // Nanoseconds above 999,999,999 are accepted at second 59 of a minute and kept whole: 59 s with
  // 1.5e9 ns stays second 59 with 1'500'000'000 ns.
  cases.push_back({"leap second at :59", pts(59, 1'500'000'000),
                   rv<R::kTimestamp>(DateTime{{1970, 1, 1}, 59, 1'500'000'000})});
  // The same overflowing nanoseconds one second earlier are rejected, so only second 59 may carry
  // them.
  cases.push_back({"leap second at :58", pts(58, 1'500'000'000), kOutOfRange});
  // Negative nanoseconds are not borrowed from the seconds; they are an error even at second 0.
  cases.push_back({"nanos -1", pts(0, -1), kOutOfRange});
  cases.push_back({"seconds max", pts(kI64Max, 0), kOutOfRange});
  cases.push_back({"seconds min", pts(kI64Min, 0), kOutOfRange});
  // A date keeps only the civil day: 86399 s is still 1970-01-01, while 86400 s is the next day.
  cases.push_back({"date end of day", pdate(86399, 0), rv<R::kDate>(CivilDate{1970, 1, 1})});
  cases.push_back({"date next day", pdate(86400, 0), rv<R::kDate>(CivilDate{1970, 1, 2})});
  // Nanoseconds that would be rejected at any other second are accepted at second 59 and then
  // dropped, because only the day is kept.
  cases.push_back({"date keeps date only", pdate(59, 1'000'000'000), rv<R::kDate>(CivilDate{1970, 1, 1})});
  // Dates still check the nanoseconds: 86400 s alone would be valid, but -1 ns makes the pair out
  // of range.
  cases.push_back({"date nanos -1", pdate(86400, -1), kOutOfRange});
  cases.push_back({"date seconds max", pdate(kI64Max, 0), kOutOfRange});
  // A default-built P holds no member and yields the no-value error, not an empty record.
  cases.push_back({"no member", P{}, kNoValue});
  cases.push_back({"link without label", plink("h", std::nullopt), rlink("h", std::nullopt)});
  cases.push_back({"link two deep", plink("a", plink("b", pv<P::kInteger>(std::int64_t{7}))),
                   rlink("a", rlink("b", rv<R::kInteger>(std::int64_t{7})))});
  // An error in a label two levels down fails the whole value with that label's message.
  cases.push_back({"link label without member", plink("a", plink("b", P{})), kNoValue});
  cases.push_back({"link label out of range", plink("a", pts(0, -1)), kOutOfRange});

  // Inputs are moved into the conversion, so each row is used once; SCOPED_TRACE names the failing
  // row.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = convert_metadata_value(std::move(c.input));
    if (const auto* want = std::get_if<R>(&c.expected)) {
      // The streamed message is evaluated only when the assertion fails, when got holds an Error,
      // so std::get<Error> cannot throw there.
      ASSERT_TRUE(std::holds_alternative<R>(got)) << std::get<Error>(got).message;
      EXPECT_EQ(std::get<R>(got), *want);
    } else {
      ASSERT_TRUE(std::holds_alternative<Error>(got));
      // The whole Error is compared, so both the kind and the exact message must match.
      EXPECT_EQ(std::get<Error>(got), (Error{ErrorKind::Internal, std::string(std::get<std::string_view>(c.expected))}));
    }
  }
}

// Each position enum takes a different range of codes: 0 and 1 for boreholes, 0 to 2 for layers,
// and only 0 for lithology. The same code 1 means MasterData on a borehole but Stratigraphy on a
// layer, and any unknown code, including the int32 extremes, gives nullopt rather than an error.
TEST(PositionMappings, Table) {
  struct Case {
    std::int32_t code;
    std::optional<MetadataPosition> borehole;
    std::optional<LayerMetadataPosition> layer;
    std::optional<LithologyMetadataPosition> lithology;
  };
  const Case cases[] = {
      {0, MetadataPosition::Metadata, LP::Metadata, LithologyMetadataPosition::Metadata},
      {1, MetadataPosition::MasterData, LP::Stratigraphy, std::nullopt},
      {2, std::nullopt, LP::Lithology, std::nullopt},
      {3, std::nullopt, std::nullopt, std::nullopt},
      {-1, std::nullopt, std::nullopt, std::nullopt},
      {std::numeric_limits<std::int32_t>::min(), std::nullopt, std::nullopt, std::nullopt},
      {std::numeric_limits<std::int32_t>::max(), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(metadata_position_from_value(c.code), c.borehole);
    EXPECT_EQ(layer_metadata_position_from_value(c.code), c.layer);
    EXPECT_EQ(lithology_metadata_position_from_value(c.code), c.lithology);
  }
  // Names are the camel-case strings shown, one per enum value, through an overloaded
  // position_name.
  EXPECT_EQ(position_name(MetadataPosition::MasterData), "masterData");
  EXPECT_EQ(position_name(LP::Stratigraphy), "stratigraphy");
  EXPECT_EQ(position_name(LP::Lithology), "lithology");
  EXPECT_EQ(position_name(LithologyMetadataPosition::Metadata), "metadata");
}

// Builds a wire metadata entry with a key, an optional value and raw position codes that have not
// been checked.
proto::Metadata meta(std::string key, std::optional<P> value, std::vector<std::int32_t> positions) {
  return proto::Metadata{std::move(key), std::move(value), std::move(positions)};
}

// Scalar fields are copied as given. Position codes are mapped in order, with unknown codes
// dropped and duplicates kept: {2, 7, -1, 0, 0} becomes {Lithology, Metadata, Metadata}, and for
// lithology {0, 1, 0, 2} becomes {Metadata, Metadata}.
TEST(ConvertLayer, FieldsPositionsAndAbsentLists) {
  proto::Layer layer;
  layer.borehole_id = "B1";
  layer.layer_id = "L1";
  layer.depth_from = 1.5;
  layer.depth_to = 2.5;
  layer.vertical_depth_from = 0.0;
  layer.stratigraphy = proto::Stratigraphy{.key = "k", .color = "c"};
  layer.rendered_lithology = {"r", "r"};
  layer.main_lithology_components = {"m"};
  layer.metadata.push_back(meta("a", pv<P::kBool>(false), {2, 7, -1, 0, 0}));
  // An entry with no value is kept with no value; it is not an error, unlike a value that holds no
  // member.
  layer.metadata.push_back(meta("no value", std::nullopt, {}));
  layer.lithology.push_back(proto::Lithology{-3, "sand", {meta("x", std::nullopt, {0, 1, 0, 2})}});
  // A lithology item with an empty metadata list gets absent metadata (see the second expected
  // item), not an empty vector.
  layer.lithology.push_back(proto::Lithology{4, "clay", {}});

  auto got = convert_layer(std::move(layer));
  ASSERT_TRUE(std::holds_alternative<LayerRecord>(got));
  const auto& rec = std::get<LayerRecord>(got);

  LayerRecord want;
  want.borehole_id = "B1";
  want.layer_id = "L1";
  want.depth_from = 1.5;
  want.depth_to = 2.5;
  want.vertical_depth_from = 0.0;
  want.stratigraphy = proto::Stratigraphy{.key = "k", .color = "c"};
  want.rendered_lithology = {"r", "r"};
  want.main_lithology_components = {"m"};
  // Layer metadata is engaged here because the input list was not empty; the next test covers the
  // empty case.
  want.metadata.emplace();
  want.metadata->push_back({"a", rv<R::kBool>(false), {LP::Lithology, LP::Metadata, LP::Metadata}});
  want.metadata->push_back({"no value", std::nullopt, {}});
  want.lithology.push_back(LithologyRecord{
      -3, "sand",
      std::vector<LithologyMetadataEntry>{
          {"x", std::nullopt, {LithologyMetadataPosition::Metadata, LithologyMetadataPosition::Metadata}}}});
  want.lithology.push_back(LithologyRecord{4, "clay", std::nullopt});
  EXPECT_EQ(rec, want);
  // vertical_depth_to was never set on the input, so it must stay absent rather than become a
  // zero.
  EXPECT_FALSE(rec.vertical_depth_to.has_value());
}

// An empty metadata list becomes absent. The 100-character string is long enough to live outside
// any small-string buffer, so an unchanged data pointer after conversion shows that its storage
// was moved, not copied.
TEST(ConvertLayer, EmptyMetadataIsAbsentAndTextsAreMoved) {
  proto::Layer layer;
  layer.borehole_id = std::string(100, 'b');
  layer.rendered_lithology = {std::string(100, 'r')};
  const char* id_storage = layer.borehole_id.data();
  const std::string* list_storage = layer.rendered_lithology.data();
  auto got = convert_layer(std::move(layer));
  const auto& rec = std::get<LayerRecord>(got);
  EXPECT_FALSE(rec.metadata.has_value());
  EXPECT_FALSE(rec.stratigraphy.has_value());
  EXPECT_EQ(rec.borehole_id.data(), id_storage);
  EXPECT_EQ(rec.rendered_lithology.data(), list_storage);
}

// Each row holds one value that cannot be converted; the layer as a whole fails with that value's
// Internal message.
TEST(ConvertLayer, FirstBadValueFailsTheWholeLayer) {
  struct Case {
    const char* name;
    proto::Layer layer;
    std::string_view message;
  };
  std::vector<Case> cases;
  {
    proto::Layer l;
    l.metadata.push_back(meta("ok", pv<P::kBool>(true), {0}));
    // The good entry before it does not help: one entry that holds no member fails the layer.
    l.metadata.push_back(meta("empty", P{}, {0}));
    cases.push_back({"layer metadata without member", std::move(l), kNoValue});
  }
  {
    proto::Layer l;
    // 58 s with 1e9 ns is out of range because overflowing nanoseconds are allowed only at second
    // 59.
    l.lithology.push_back(proto::Lithology{1, "k", {meta("ts", pts(58, 1'000'000'000), {0})}});
    cases.push_back({"lithology metadata out of range", std::move(l), kOutOfRange});
  }
  {
    // Layer metadata is converted before the lithology items.
    proto::Layer l;
    // On its own this lithology value would fail with the out-of-range message, so getting the
    // no-value message shows which part was converted first.
    l.lithology.push_back(proto::Lithology{1, "k", {meta("ts", pts(0, -1), {0})}});
    l.metadata.push_back(meta("empty", P{}, {}));
    cases.push_back({"layer metadata first", std::move(l), kNoValue});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = convert_layer(std::move(c.layer));
    ASSERT_TRUE(std::holds_alternative<Error>(got));
    EXPECT_EQ(std::get<Error>(got), (Error{ErrorKind::Internal, std::string(c.message)}));
  }
}

// An absent layer converts to a default LayerRecord with absent metadata. The path vector is
// moved, which the pointer check shows, and an error inside the layer becomes the error of the
// whole call.
TEST(ConvertLayerWithPath, DefaultLayerPathAndFailure) {
  proto::LayerWithPath without_layer;
  without_layer.path = {{1, 2, 3}, {4, 5, 6}};
  const auto* path_storage = without_layer.path.data();
  auto got = convert_layer_with_path(std::move(without_layer));
  ASSERT_TRUE(std::holds_alternative<LayerWithPathRecord>(got));
  const auto& rec = std::get<LayerWithPathRecord>(got);
  EXPECT_EQ(rec.layer, LayerRecord{});
  EXPECT_FALSE(rec.layer.metadata.has_value());
  EXPECT_EQ(rec.path.data(), path_storage);
  EXPECT_EQ(rec.path, (std::vector<proto::Point3>{{1, 2, 3}, {4, 5, 6}}));

  proto::LayerWithPath bad;
  bad.layer.emplace();
  // The most negative seconds value cannot become a date, so the nested layer fails with the
  // out-of-range message.
  bad.layer->metadata.push_back(meta("d", pdate(kI64Min, 0), {}));
  auto failed = convert_layer_with_path(std::move(bad));
  ASSERT_TRUE(std::holds_alternative<Error>(failed));
  EXPECT_EQ(std::get<Error>(failed).message, kOutOfRange);
}

// Collects keys in the map's iteration order, so comparing against a vector also checks the sort
// order.
std::vector<std::string> keys_of(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

// This conversion returns the record directly, with no error case. List order and duplicate
// entries are kept, and both maps come out sorted by key.
TEST(ConvertLogInfoForBorehole, EntriesSortedMapsAndPresence) {
  proto::LogInfoForBorehole only_id;
  only_id.borehole_id = "B";
  const auto empty = convert_log_info_for_borehole(std::move(only_id));
  // With only an id set, the list and both maps are empty and other is absent.
  EXPECT_EQ(empty, (BoreholeLogInfo{"B", {}, {}, {}, std::nullopt}));

  proto::LogInfoForBorehole m;
  m.borehole_id = "B7";
  m.log_info = {{.log_name = "gr", .log_description = "gamma"},
                {.log_name = "gr", .log_unit = std::string()},
                {.log_name = "sp", .log_unit = "mV"}};
  for (const char* k : {"b", "aa", "", "a", "B"}) m.parameter_info[k] = proto::ParameterInfo{k, std::nullopt, "v"};
  m.well_info["\xC3\xA9"] = proto::WellInfo{"e", "m", "d"};
  m.well_info["z"] = proto::WellInfo{"z", std::nullopt, "d"};
  m.other = "";
  const auto rec = convert_log_info_for_borehole(std::move(m));
  EXPECT_EQ(rec.borehole_id, "B7");
  // An unset description becomes the empty string, while the unit keeps its presence: unset stays
  // unset and an empty unit stays empty. Both "gr" entries are kept.
  EXPECT_EQ(rec.log_info, (std::vector<LogInfoEntry>{{.name = "gr", .description = "gamma"},
                                                     {.name = "gr", .description = "", .unit = ""},
                                                     {.name = "sp", .description = "", .unit = "mV"}}));
  // Keys sort byte by byte: "" comes first and the upper-case "B" comes before any lower-case key.
  EXPECT_EQ(keys_of(rec.parameter_info), (std::vector<std::string>{"", "B", "a", "aa", "b"}));
  EXPECT_EQ(rec.parameter_info.at("aa").description, "aa");
  // Bytes are compared unsigned, so a key starting with byte 0xC3 sorts after "z" (0x7A).
  EXPECT_EQ(keys_of(rec.well_info), (std::vector<std::string>{"z", "\xC3\xA9"}));
  // An empty other string stays present rather than being turned into absent.
  EXPECT_EQ(rec.other, std::optional<std::string>(""));
}

// Merging appends the later log entries and replaces parameter entries key by key, keeping keys
// the later record lacks, and it adds well-info entries. other keeps the value already held
// instead of taking the later one.
TEST(ConvertLogInfoForBorehole, LaterRecordOfSameBoreholeIsMergedIn) {
  BoreholeLogInfo held{"B", {{.name = "a", .description = ""}}, {}, {}, "first"};
  held.parameter_info["k"] = {"old", std::nullopt, "1"};
  held.parameter_info["m"] = {"kept", std::nullopt, "2"};
  BoreholeLogInfo later{"B", {{.name = "b", .description = ""}}, {}, {}, "second"};
  later.parameter_info["k"] = {"new", "u", "3"};
  later.well_info["w"] = {"well", std::nullopt, "d"};
  merge_borehole_log_info(held, std::move(later));
  EXPECT_EQ(held.log_info.size(), 2u);
  EXPECT_EQ(held.log_info[1].name, "b");
  EXPECT_EQ(held.parameter_info.at("k").description, "new");
  EXPECT_EQ(held.parameter_info.at("m").description, "kept");
  EXPECT_EQ(keys_of(held.well_info), (std::vector<std::string>{"w"}));
  EXPECT_EQ(held.other, std::optional<std::string>("first"));
}

}  // namespace
}  // namespace zud::client
