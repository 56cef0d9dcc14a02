/*
 * Checks the JSON response writers byte for byte. Each Case holds a writer call and its expected
 * text; run_table runs every writer into a fresh json::Buffer and compares the text. It then sends
 * all texts in one batch to python_reserialise and requires each to come back unchanged. Helpers
 * build typed metadata values by variant index and wrap entry writers, which add keys to an object
 * the caller has opened, in a begin_object/end_object pair. The tests cover boreholes and layers,
 * metadata items and their typed values, date and timestamp texts, small entries, logs per
 * borehole, and a layer converted from a proto message.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_check.hpp"
#include "records/responses.hpp"

namespace zud::api {
namespace {

using namespace client;
using R = MetadataValueRecord;
using LP = LayerMetadataPosition;

// Non-finite doubles: every case that writes NaN or either infinity expects null in its place.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The alternative is chosen by index, not by type, so alternatives holding the same type, such as
// the translatable and literal strings, stay distinct.
template <std::size_t I, typename T>
R rv(T&& v) {
  return R{R::Value(std::in_place_index<I>, std::forward<T>(v))};
}
R rlink(std::string href, std::optional<R> label) {
  // A missing label gives a null pointer, which the writer shows by leaving out the label member;
  // a present label is moved into its own heap node, so labels can nest.
  return rv<R::kLink>(MetadataLink{std::move(href), label ? std::make_unique<R>(std::move(*label)) : nullptr});
}

struct Case {
  const char* name;
  std::function<void(json::Writer&)> write;
  std::string expected;
};

// A fresh buffer per call keeps each case's text separate; the view is copied into a string before
// the buffer goes out of scope.
std::string written(const std::function<void(json::Writer&)>& write) {
  json::Buffer buffer;
  json::Writer w(buffer);
  write(w);
  return std::string(buffer.view());
}

// Each text must be exactly as expected, and Python must read it and write
// it back identically (so it is valid, has no repeated members, and its
// escapes are the canonical ones).
void run_table(const std::vector<Case>& cases) {
  // Texts are gathered in case order so the i-th reserialised text lines up with cases[i] for the
  // failure message.
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    texts.push_back(written(c.write));
    EXPECT_EQ(texts.back(), c.expected) << c.name;
  }
  // All texts go in one call rather than one per case.
  const auto reparsed = zud::testing::python_reserialise(texts);
  // The loop stops at the shorter of the two vectors so neither is indexed past its end.
  for (std::size_t i = 0; i < reparsed.size() && i < texts.size(); ++i) {
    EXPECT_EQ(reparsed[i], texts[i]) << cases[i].name;
  }
}

// Entry writers write into an object that the caller opens.
std::function<void(json::Writer&)> in_object(std::function<void(json::Writer&)> entries) {
  // entries is captured by value, so the returned writer outlives the argument it was made from.
  return [entries](json::Writer& w) {
    w.begin_object();
    entries(w);
    w.end_object();
  };
}

// A layer with every optional part set: vertical depths (the lower one infinite), stratigraphy, a
// negative and a positive litho rank, lithology metadata with a repeated position, and layer
// metadata with and without a value.
LayerRecord full_layer() {
  LayerRecord l;
  l.borehole_id = "B1";
  l.layer_id = "L1";
  l.depth_from = 1.5;
  l.depth_to = 3.0;
  l.vertical_depth_from = 1.0;
  l.vertical_depth_to = kInf;
  l.stratigraphy = proto::Stratigraphy{.key = "q", .color = "#fff"};
  // nullopt lithology metadata is written as null, not as an empty array.
  l.lithology.push_back({-2, "sand", std::nullopt});
  l.lithology.push_back(
      {7, "clay",
       std::vector<LithologyMetadataEntry>{
           {"m", std::nullopt, {LithologyMetadataPosition::Metadata, LithologyMetadataPosition::Metadata}}}});
  l.rendered_lithology = {"r1", "r2"};
  l.main_lithology_components = {"c"};
  l.metadata.emplace();
  l.metadata->push_back({"plain", std::nullopt, {}});
  // A NaN float value still writes its type, with null as the value.
  l.metadata->push_back({"n", rv<R::kFloat>(kNaN), {LP::Stratigraphy, LP::Lithology}});
  return l;
}

TEST(ResponseWriters, BoreholesAndLayers) {
  std::vector<Case> cases;
  // The quote in the id is escaped, -1.0 and 0.0 keep their decimal point, and a NaN total_length
  // is written as null.
  cases.push_back({"borehole",
                   [](json::Writer& w) {
                     write_borehole_json(w, proto::Borehole{.id = "B\"1",
                                                                       .northing = 2.5,
                                                                       .easting = -1.0,
                                                                       .elevation = 0.0,
                                                                       .srs = "EPSG:2056",
                                                                       .total_length = kNaN});
                   },
                   R"({"id":"B\"1","northing":2.5,"easting":-1.0,"elevation":0.0,"srs":"EPSG:2056",)"
                   R"("total_length":null})"});
  // A default layer writes stratigraphy and metadata as null but leaves out both vertical depth
  // members, since they are unset.
  cases.push_back({"empty layer", [](json::Writer& w) { write_layer_json(w, LayerRecord{}); },
                   R"({"borehole_id":"","layer_id":"","depth_from":0.0,"depth_to":0.0,"stratigraphy":null,)"
                   R"("lithology":[],"rendered_lithology":[],"main_lithology_components":[],"metadata":null})"});
  cases.push_back({"full layer", [](json::Writer& w) { write_layer_json(w, full_layer()); },
                   R"({"borehole_id":"B1","layer_id":"L1","depth_from":1.5,"depth_to":3.0,)"
                   R"("vertical_depth_from":1.0,"vertical_depth_to":null,"stratigraphy":{"key":"q","color":"#fff"},)"
                   R"("lithology":[{"litho_rank":-2,"key":"sand","metadata":null},)"
                   R"({"litho_rank":7,"key":"clay","metadata":[{"label":"m","positions":["metadata","metadata"]}]}],)"
                   R"("rendered_lithology":["r1","r2"],"main_lithology_components":["c"],)"
                   R"("metadata":[{"label":"plain","positions":[]},)"
                   R"({"label":"n","type":"float","value":null,"positions":["stratigraphy","lithology"]}]})"});
  // write_layers_json adds the layers key and its array to the object in_object opened; with only
  // vertical_depth_from set, vertical_depth_to is left out.
  cases.push_back({"layers entry", in_object([](json::Writer& w) {
                     std::vector<LayerRecord> one(1);
                     one[0].layer_id = "x";
                     one[0].vertical_depth_from = 2.0;
                     write_layers_json(w, one);
                   }),
                   R"({"layers":[{"borehole_id":"","layer_id":"x","depth_from":0.0,"depth_to":0.0,)"
                   R"("vertical_depth_from":2.0,"stratigraphy":null,"lithology":[],"rendered_lithology":[],)"
                   R"("main_lithology_components":[],"metadata":null}]})"});
  // An empty vector still writes the key, with [].
  cases.push_back({"empty layers entry", in_object([](json::Writer& w) { write_layers_json(w, {}); }),
                   R"({"layers":[]})"});
  // The caller names the key. Path points are written as three-number arrays with non-finite
  // coordinates as null; the second, default item writes an empty path.
  cases.push_back({"layers with path", in_object([](json::Writer& w) {
                     std::vector<LayerWithPathRecord> items(2);
                     items[0].path = {{1.0, 2.0, 3.5}, {kNaN, -kInf, 0.25}};
                     write_layers_with_path_json(w, "layers_with_path", items);
                   }),
                   R"({"layers_with_path":[{"layer":{"borehole_id":"","layer_id":"","depth_from":0.0,"depth_to":0.0,)"
                   R"("stratigraphy":null,"lithology":[],"rendered_lithology":[],"main_lithology_components":[],)"
                   R"("metadata":null},"path":[[1.0,2.0,3.5],[null,null,0.25]]},)"
                   R"({"layer":{"borehole_id":"","layer_id":"","depth_from":0.0,"depth_to":0.0,)"
                   R"("stratigraphy":null,"lithology":[],"rendered_lithology":[],"main_lithology_components":[],)"
                   R"("metadata":null},"path":[]}]})"});
  run_table(cases);
}

// Items write label, then type and value only when a value is present, then positions, whose names
// are camelCase.
TEST(ResponseWriters, MetadataItemsAndTypedValues) {
  auto item = [](BoreholeMetadataEntry entry) {
    return [entry = std::move(entry)](json::Writer& w) { write_metadata_item_json(w, entry); };
  };
  using MP = MetadataPosition;
  std::vector<Case> cases;
  cases.push_back({"no value", item({"a", std::nullopt, {}}), R"({"label":"a","positions":[]})"});
  // -9007199254740993 lies past 2^53, the range in which a double holds every integer, so the
  // expected text and Python's rewrite of it show the integer is written exactly and not through a
  // double.
  cases.push_back({"integer", item({"i", rv<R::kInteger>(std::int64_t{-9007199254740993}), {MP::MasterData}}),
                   R"({"label":"i","type":"integer","value":-9007199254740993,"positions":["masterData"]})"});
  cases.push_back({"float", item({"f", rv<R::kFloat>(0.5), {MP::Metadata}}),
                   R"({"label":"f","type":"float","value":0.5,"positions":["metadata"]})"});
  cases.push_back({"float infinite", item({"f", rv<R::kFloat>(-kInf), {}}),
                   R"({"label":"f","type":"float","value":null,"positions":[]})"});
  cases.push_back({"bool", item({"b", rv<R::kBool>(false), {}}),
                   R"({"label":"b","type":"bool","value":false,"positions":[]})"});
  cases.push_back({"translatable", item({"t", rv<R::kTranslatableString>(std::string("x\ty")), {}}),
                   R"({"label":"t","type":"translatable_string","value":"x\ty","positions":[]})"});
  cases.push_back({"literal", item({"l\x01", rv<R::kLiteralString>(std::string("\xC3\xA9")), {}}),
                   "{\"label\":\"l\\u0001\",\"type\":\"literal_string\",\"value\":\"\xC3\xA9\",\"positions\":[]}"});
  // 5 seconds and 250,000,000 nanoseconds after midnight give 00:00:05.250.
  cases.push_back({"timestamp", item({"ts", rv<R::kTimestamp>(DateTime{{1970, 1, 1}, 5, 250'000'000}), {}}),
                   R"({"label":"ts","type":"timestamp","value":"1970-01-01T00:00:05.250","positions":[]})"});
  cases.push_back({"date", item({"d", rv<R::kDate>(CivilDate{-1, 12, 31}), {}}),
                   R"({"label":"d","type":"date","value":"-0001-12-31","positions":[]})"});
  cases.push_back({"link without label", item({"k", rlink("http://x/?a=\"b\"", std::nullopt), {}}),
                   R"({"label":"k","type":"link","value":{"href":"http://x/?a=\"b\""},"positions":[]})"});
  // A label is itself a type and value pair, and a link label nests its own link value, here two
  // deep.
  cases.push_back({"link two deep", item({"k", rlink("a", rlink("b", rv<R::kInteger>(std::int64_t{3}))), {}}),
                   R"({"label":"k","type":"link","value":{"href":"a","label":{"type":"link","value":)"
                   R"({"href":"b","label":{"type":"integer","value":3}}}},"positions":[]})"});
  // A year past 9999 gets a leading plus sign.
  cases.push_back({"link with date label", item({"k", rlink("a", rv<R::kDate>(CivilDate{10000, 1, 1})), {}}),
                   R"({"label":"k","type":"link","value":{"href":"a","label":{"type":"date","value":"+10000-01-01"}},)"
                   R"("positions":[]})"});
  run_table(cases);
}

// The text of a date or timestamp value as its entries write it, without the quotes.
std::string time_value_text(const R& value) {
  // write_metadata_value_entries_json writes the type and value members into the object, so the
  // text ends with the value's closing quote and the brace.
  const std::string text = written(in_object([&](json::Writer& w) { write_metadata_value_entries_json(w, value); }));
  const auto open = text.find(R"("value":")");
  // The marker "value": with its opening quote is 9 characters, so the value starts at open + 9;
  // requiring open + 11 keeps the substring length from going negative. For
  // {"type":"date","value":"0000-01-01"}, open is 15, the value starts at 24, and the length 36 -
  // 24 - 2 gives the 10 characters of the date.
  if (open == std::string::npos || text.size() < open + 11) return "unexpected: " + text;
  return text.substr(open + 9, text.size() - (open + 9) - 2);
}

// Years from 0 to 9999 are padded to four digits; negative years keep four digits after the minus;
// years above 9999 get a plus sign, up to kMaxYear, and kMinYear writes with a minus.
TEST(ResponseWriters, DateTexts) {
  struct TextCase {
    CivilDate date;
    const char* expected;
  };
  const TextCase dates[] = {
      {{0, 1, 1}, "0000-01-01"},         {{-1, 12, 31}, "-0001-12-31"},       {{9999, 12, 31}, "9999-12-31"},
      {{10000, 1, 1}, "+10000-01-01"},   {{2024, 2, 29}, "2024-02-29"},       {{-12, 3, 4}, "-0012-03-04"},
      {{kMinYear, 1, 1}, "-262143-01-01"}, {{kMaxYear, 12, 31}, "+262142-12-31"}, {{7, 10, 9}, "0007-10-09"},
  };
  for (const auto& c : dates) {
    EXPECT_EQ(time_value_text(rv<R::kDate>(c.date)), c.expected);
  }
}

// The fraction is cut to 3, 6 or 9 digits, the fewest that hold the nanoseconds: 250,000,000 gives
// .250, 1,000 gives .000001, 120,000 gives .000120, 1,500 needs all nine, and zero gives none.
// 45296 seconds is 12·3600 + 34·60 + 56, hence 12:34:56.
TEST(ResponseWriters, DateTimeTexts) {
  struct TextCase {
    std::uint32_t second_of_day;
    std::uint32_t nanos;
    const char* expected;
  };
  const TextCase times[] = {
      {5, 0, "1970-01-01T00:00:05"},
      {5, 250'000'000, "1970-01-01T00:00:05.250"},
      {5, 1'500, "1970-01-01T00:00:05.000001500"},
      {5, 1'000, "1970-01-01T00:00:05.000001"},
      {5, 1'000'000, "1970-01-01T00:00:05.001"},
      {5, 999'999'999, "1970-01-01T00:00:05.999999999"},
      {5, 120'000, "1970-01-01T00:00:05.000120"},
      {86399, 0, "1970-01-01T23:59:59"},
      {45296, 0, "1970-01-01T12:34:56"},
      {59, 1'500'000'000, "1970-01-01T00:00:60.500"},
      {86399, 1'000'000'000, "1970-01-01T23:59:60"},
      {86399, 1'999'999'999, "1970-01-01T23:59:60.999999999"},
  };
  // Nanoseconds of a full second or more run into second 60: 59 s plus 1,500,000,000 ns writes
  // 00:00:60.500, and 86399 s plus 1,000,000,000 ns writes 23:59:60 without a fraction.
  for (const auto& c : times) {
    EXPECT_EQ(time_value_text(rv<R::kTimestamp>(DateTime{{1970, 1, 1}, c.second_of_day, c.nanos})), c.expected);
  }
}

// Each writer adds one key to the caller's object; empty input still writes the key, with [] or
// {}. Translation keys come out in byte order, so "" precedes "a\"\n", with the quote and newline
// escaped.
TEST(ResponseWriters, SmallEntries) {
  std::vector<Case> cases;
  cases.push_back({"litho rank", in_object([](json::Writer& w) { write_litho_rank_json(w, -5); }),
                   R"({"litho_rank":-5})"});
  cases.push_back({"type tag", in_object([](json::Writer& w) { write_type_tag_json(w, "And"); }),
                   R"({"type":"And"})"});
  cases.push_back({"missing exports", in_object([](json::Writer& w) {
                     write_missing_las_exports_json(w, {});
                     w.key("next");
                     w.begin_object();
                     write_missing_las_exports_json(
                          w, {{.borehole_id = "B1", .log = "GR", .not_all_original_rights = true},
                              {.borehole_id = "B2", .log = "SP", .not_all_original_rights = false}});
                     w.end_object();
                   }),
                   R"({"missing_las_exports":[],"next":{"missing_las_exports":[{"borehole_id":"B1","log":"GR",)"
                   R"("not_all_original_rights":true},{"borehole_id":"B2","log":"SP","not_all_original_rights":false}]}})"});
  cases.push_back({"translation", in_object([](json::Writer& w) {
                     write_metadata_translation_json(w, {});
                     w.key("next");
                     w.begin_object();
                     write_metadata_translation_json(w, {{"a\"\n", "x"}, {"", "empty"}});
                     w.end_object();
                   }),
                   R"({"metadata_translation":{},"next":{"metadata_translation":{"":"empty","a\"\n":"x"}}})"});
  run_table(cases);
}

TEST(ResponseWriters, LogsForBoreholes) {
  std::vector<Case> cases;
  cases.push_back({"empty map", [](json::Writer& w) { write_logs_for_boreholes_json(w, {}); }, "{}"});
  cases.push_back({"bare record",
                   [](json::Writer& w) {
                     SortedMap<BoreholeLogInfo> logs;
                     // The fifth member, other, is nullopt here and an empty string below, to tell
                     // null and "" apart.
                     logs["B"] = BoreholeLogInfo{"B", {}, {}, {}, std::nullopt};
                     write_logs_for_boreholes_json(w, logs);
                   },
                   R"({"B":{"borehole_id":"B","log_info":[],"parameter_info":{},"well_info":{},"other":null}})"});
  cases.push_back(
      {"keys in byte order and escaped",
       [](json::Writer& w) {
         SortedMap<BoreholeLogInfo> logs;
         for (const char* id : {"b", "aa", "\xC3\xA9", "a", "z", "B", "q\"\x1f"}) {
           logs[id] = BoreholeLogInfo{id, {}, {}, {}, std::string()};
         }
         BoreholeLogInfo& rich = logs["a"];
         // The first log sets no unit, so it writes null; the second sets an empty one.
         rich.log_info = {{.name = "gr", .description = ""}, {.name = "sp", .description = "self potential", .unit = ""}};
         // Entries are inserted as b, aa, a, B and the expected text lists B, a, aa, b; each value
         // writes as description, unit, value.
         for (const char* k : {"b", "aa", "a", "B"}) rich.parameter_info[k] = {k, std::nullopt, "1"};
         rich.parameter_info["a"].unit = "m";
         // well_info entries write description, unit and data.
         rich.well_info["\xC3\xA9"] = {"e", std::nullopt, "d"};
         rich.well_info["z"] = {"z", "", "d"};
         write_logs_for_boreholes_json(w, logs);
       },
       "{\"B\":{\"borehole_id\":\"B\",\"log_info\":[],\"parameter_info\":{},\"well_info\":{},\"other\":\"\"},"
       "\"a\":{\"borehole_id\":\"a\",\"log_info\":[{\"name\":\"gr\",\"description\":\"\",\"unit\":null},"
       "{\"name\":\"sp\",\"description\":\"self potential\",\"unit\":\"\"}],"
       "\"parameter_info\":{\"B\":{\"description\":\"B\",\"unit\":null,\"value\":\"1\"},"
       "\"a\":{\"description\":\"a\",\"unit\":\"m\",\"value\":\"1\"},"
       "\"aa\":{\"description\":\"aa\",\"unit\":null,\"value\":\"1\"},"
       "\"b\":{\"description\":\"b\",\"unit\":null,\"value\":\"1\"}},"
       "\"well_info\":{\"z\":{\"description\":\"z\",\"unit\":\"\",\"data\":\"d\"},"
       "\"\xC3\xA9\":{\"description\":\"e\",\"unit\":null,\"data\":\"d\"}},\"other\":\"\"},"
       "\"aa\":{\"borehole_id\":\"aa\",\"log_info\":[],\"parameter_info\":{},\"well_info\":{},\"other\":\"\"},"
       "\"b\":{\"borehole_id\":\"b\",\"log_info\":[],\"parameter_info\":{},\"well_info\":{},\"other\":\"\"},"
       "\"q\\\"\\u001f\":{\"borehole_id\":\"q\\\"\\u001f\",\"log_info\":[],\"parameter_info\":{},\"well_info\":{},"
       "\"other\":\"\"},"
       "\"z\":{\"borehole_id\":\"z\",\"log_info\":[],\"parameter_info\":{},\"well_info\":{},\"other\":\"\"},"
       "\"\xC3\xA9\":{\"borehole_id\":\"\xC3\xA9\",\"log_info\":[],\"parameter_info\":{},\"well_info\":{},"
       "\"other\":\"\"}}"});
  run_table(cases);
}

// From received messages to text: the conversion and the writer together.
TEST(ResponseWriters, ConvertedLayerWritesAsExpected) {
  using PV = proto::MetadataValue;
  proto::Layer layer;
  layer.borehole_id = "B";
  layer.layer_id = "L";
  layer.metadata.push_back(
      {"when", PV{PV::Value(std::in_place_index<PV::kTimestamp>, proto::Timestamp{-1, 1'000})}, {2, 9, -1, 0}});
  // An empty lithology metadata list converts to null.
  layer.lithology.push_back({0, "k", {}});
  auto converted = convert_layer(std::move(layer));
  // convert_layer returns a variant; holding LayerRecord marks success.
  ASSERT_TRUE(std::holds_alternative<LayerRecord>(converted));
  run_table({{"converted", [&](json::Writer& w) { write_layer_json(w, std::get<LayerRecord>(converted)); },
              R"({"borehole_id":"B","layer_id":"L","depth_from":0.0,"depth_to":0.0,"stratigraphy":null,)"
              R"("lithology":[{"litho_rank":0,"key":"k","metadata":null}],"rendered_lithology":[],)"
              R"("main_lithology_components":[],"metadata":[{"label":"when","type":"timestamp",)"
              R"("value":"1969-12-31T23:59:59.000001","positions":["lithology","metadata"]}]})"}});
}

}  // namespace
}  // namespace zud::api
