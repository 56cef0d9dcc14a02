/*
 * Table-driven checks of read_request<R>, which parses a JSON request text into a request record
 * of type R, and of to_message, which turns such a record into a proto message. Patterns carry a
 * "$C" placeholder that with_cred fills with the kCred credentials object. reads<R> gives each
 * record type the same function-pointer signature, so a single table covers many types. Later
 * tests check the defaults that reading or conversion fills in, that a rejected text yields no
 * record, and that export item vectors move into the message with their buffer intact.
 */
#include <gtest/gtest.h>

#include "records/requests.hpp"

namespace zud::api {
namespace {

// Object-form credentials with only the two members the cases require; web_user is left out, and
// the cases show it may be absent or null.
const char* kCred = R"({"kiv_user":"u","kiv_groups":[]})";

std::string with_cred(const char* pattern) {
  std::string s = pattern;
  // Only the first "$C" is replaced; a pattern without one comes back unchanged, which lets raw
  // texts such as "" or "42" go through the same path.
  const auto at = s.find("$C");
  if (at != std::string::npos) s.replace(at, 2, kCred);
  return s;
}

template <class R>
bool reads(const char* pattern) {
  // Each instantiation has the signature bool(const char*), so Case can hold it as a plain
  // function pointer whatever R is; only success or failure is kept.
  return read_request<R>(with_cred(pattern)).has_value();
}

// The cases pin the accepted grammar: an object keyed by field name or a positional array; unknown
// members are skipped even when nested; surrounding whitespace is allowed; duplicate keys, a
// trailing comma, a second top-level value, an empty text, null or a bare number are rejected;
// array forms with too few or too many elements fail; field types are strict, so 1 or "true" for a
// bool and "1" for a coordinate fail.
TEST(RequestRecords, AcceptedAndRejectedForms) {
  struct Case {
    bool (*read)(const char*);
    const char* text;
    bool ok;
  };
  // Credentials also read as an array of three (user, groups, web user), but not of two;
  // kiv_groups must be an array of strings, not null, and kiv_user is required. A point reads as
  // [x, y] or as an object with x and y in any order, and ListBoreholesByFilterRequest needs
  // non-null filters while ListBoreholesOnLineStringRequest accepts null ones.
  const Case cases[] = {
      {reads<ListBoreholesRequest>, R"({"credentials":$C})", true},
      {reads<ListBoreholesRequest>, R"({"credentials":$C,"unknown":{"a":[1,{"b":null}]}})", true},
      {reads<ListBoreholesRequest>, R"(["EPSG:4326",$C])", true},
      {reads<ListBoreholesRequest>, "\n {\"credentials\":$C} \r\n\t", true},
      {reads<ListBoreholesRequest>, R"({"srs":"x"})", false},
      {reads<ListBoreholesRequest>, R"([$C])", false},
      {reads<ListBoreholesRequest>, R"(["x",$C,1])", false},
      {reads<ListBoreholesRequest>, R"({"credentials":$C,"credentials":$C})", false},
      {reads<ListBoreholesRequest>, R"({"credentials":$C},)", false},
      {reads<ListBoreholesRequest>, R"({"credentials":$C}{})", false},
      {reads<ListBoreholesRequest>, R"({"credentials":["u",[],null]})", true},
      {reads<ListBoreholesRequest>, R"({"credentials":["u",["g"],"w"]})", true},
      {reads<ListBoreholesRequest>, R"({"credentials":["u",[]]})", false},
      {reads<ListBoreholesRequest>, R"({"credentials":{"kiv_user":"u","kiv_groups":[],"web_user":null}})", true},
      {reads<ListBoreholesRequest>, R"({"credentials":{"kiv_user":"u","kiv_groups":null}})", false},
      {reads<ListBoreholesRequest>, R"({"credentials":{"kiv_user":"u","kiv_groups":[1]}})", false},
      {reads<ListBoreholesRequest>, R"({"credentials":{"kiv_groups":[]}})", false},
      {reads<ListBoreholesRequest>, "", false},
      {reads<ListBoreholesRequest>, "   ", false},
      {reads<ListBoreholesRequest>, "null", false},
      {reads<ListBoreholesRequest>, "42", false},
      {reads<ListBoreholesOnLineStringRequest>,
       R"({"line_string":[[1,2],{"y":3.5,"x":4}],"srs":"s","projection_distance":5,"filters":null,"credentials":$C})",
       true},
      {reads<ListBoreholesOnLineStringRequest>,
       R"({"line_string":[{"x":1}],"srs":"s","projection_distance":5,"credentials":$C})", false},
      {reads<ListBoreholesOnLineStringRequest>,
       R"({"line_string":[{"x":"1","y":2}],"srs":"s","projection_distance":5,"credentials":$C})", false},
      {reads<ListBoreholesOnLineStringRequest>,
       R"({"line_string":[[1,2,3]],"srs":"s","projection_distance":5,"credentials":$C})", false},
      {reads<ListBoreholesOnLineStringRequest>, R"({"line_string":[],"projection_distance":5,"credentials":$C})",
       false},
      {reads<ListBoreholesByFilterRequest>, R"({"filters":["And",[]],"credentials":$C})", true},
      {reads<ListBoreholesByFilterRequest>, R"({"filters":null,"credentials":$C})", false},
      {reads<ListBoreholesByFilterRequest>, R"({"credentials":$C})", false},
      {reads<GetBoreholeCountRequest>, R"([null,$C])", true},
      {reads<GetBoreholeCountRequest>, R"({"credentials":$C})", true},
      {reads<GetBoreholeCountRequest>, R"([$C])", false},
      {reads<ListBoreholesWithLayersRequest>, R"({"ids":[],"credentials":$C})", true},
      {reads<ListBoreholesWithLayersRequest>, R"(["ids",[],$C])", false},
      {reads<ListBoreholesWithLayersRequest>, R"([[],"",true,$C])", true},
      {reads<ListBoreholesWithLayersRequest>,
       R"({"ids":[],"vertical_depth_from_directional_data":1,"credentials":$C})", false},
      {reads<ListBoreholesWithLayersRequest>,
       R"({"ids":[],"vertical_depth_from_directional_data":"true","credentials":$C})", false},
      {reads<GetLogValuesForBoreholesRequest>, R"({"values":[["b","l"],{"log_name":"l","borehole_id":"b"}],"credentials":$C})",
       true},
      {reads<GetLogValuesForBoreholesRequest>, R"({"values":[["b"]],"credentials":$C})", false},
      {reads<GetStratigraphyDataRequest>, R"({"language_id":"de"})", true},
      {reads<GetStratigraphyDataRequest>, R"(["de"])", true},
      {reads<GetLithologyDataRequest>, R"({"language_id":null})", false},
      {reads<GetBoreholeTranslationRequest>, R"(["de",["b"],$C])", true},
      {reads<GetLayerTranslationRequest>, R"([["l"],"de",$C])", false},
      {reads<ExportAllRequest>, R"(["/d",[["b",true,["gr"]]],$C])", true},
      {reads<ExportAllRequest>, R"({"write_to_directory":"/d","requested_data":[],"credentials":$C,"default_step":null})",
       false},
      {reads<ExportAllRequest>, R"(["/d",[["b",1,[]]],$C])", false},
      {reads<ExportCsvRequest>, R"(["/d",[],$C,null])", true},
      {reads<ExportCsvRequest>, R"(["/d",[],$C,null,0.1])", false},
      {reads<ExportLasRequest>, R"(["/d",[{"borehole_id":"b","download_original":false,"include_strat":true,"include_litho":false,"include_logs":[]}],$C,"de",2])",
       true},
      {reads<ExportLasRequest>, R"(["/d",[["b",false,true,false]],$C])", false},
  };
  // The failure message prints the text actually read, with the placeholder filled, rather than
  // the pattern.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.ok) << with_cred(c.text);
}

TEST(RequestRecords, DefaultsAndMessages) {
  // Credentials are written out in full here, so no with_cred is needed; srs is absent and must
  // default to the empty string.
  auto list = read_request<ListBoreholesRequest>(R"({"credentials":{"kiv_user":"u","kiv_groups":[]}})");
  ASSERT_TRUE(list);
  const auto m = to_message(std::move(*list));
  EXPECT_EQ(m.srs, "");
  // The absent web_user becomes std::nullopt in the message.
  EXPECT_EQ(m.credentials, (proto::Credentials{"u", {}, std::nullopt}));

  auto line = read_request<ListBoreholesOnLineStringRequest>(with_cred(
      R"({"line_string":[[1,2]],"srs":"s","projection_distance":5,"credentials":$C,
          "filters":{"operator":"<=","value":1e2,"type":"Length","x":1}})"));
  ASSERT_TRUE(line);
  const auto lm = to_message(std::move(*line));
  EXPECT_EQ(lm.projection_distance, 5.0);
  EXPECT_EQ(lm.line_string, (std::vector<proto::Point2>{{.x = 1.0, .y = 2.0}}));
  // The filter object is rewritten, not passed through: the unknown member x is dropped, 1e2
  // becomes 100.0 and the members come out as type, value, operator whatever their input order.
  EXPECT_EQ(lm.filters, std::optional<std::string>(R"({"type":"Length","value":100.0,"operator":"<="})"));

  auto count = read_request<GetBoreholeCountRequest>(with_cred(R"([null,$C])"));
  ASSERT_TRUE(count);
  // A null filters element in the array form gives no filter text at all.
  EXPECT_FALSE(to_message(std::move(*count)).filters.has_value());

  auto by_filter = read_request<ListBoreholesByFilterRequest>(with_cred(R"({"credentials":$C,"filters":["Or",[]]})"));
  ASSERT_TRUE(by_filter);
  // The array form ["Or",[]] is rewritten as an object with a type member and a filters member.
  EXPECT_EQ(to_message(std::move(*by_filter)).filters, R"({"type":"Or","filters":[]})");

  auto tr = read_request<GetBoreholeTranslationRequest>(with_cred(R"(["de",["b1","b2"],$C])"));
  ASSERT_TRUE(tr);
  const auto tm = to_message(std::move(*tr));
  EXPECT_EQ(tm.language_id, "de");
  EXPECT_EQ(tm.borehole_ids, (std::vector<std::string>{"b1", "b2"}));

  auto all = read_request<ExportAllRequest>(with_cred(R"(["/tmp/x",[["b",true,["gr"]]],$C])"));
  ASSERT_TRUE(all);
  // With no default_step in the three-element array, reading sets 0.1, and language_id stays
  // empty.
  EXPECT_EQ(all->default_step, 0.1);
  EXPECT_FALSE(all->language_id);
  const auto am = to_message(std::move(*all));
  EXPECT_EQ(all->write_to_directory, "/tmp/x");  // kept for the file, not in the message
  EXPECT_EQ(am.default_step, 0.1);
  EXPECT_EQ(am.requested_data, (std::vector<proto::RequestedBoreholeAllExport>{{"b", true, {"gr"}}}));

  auto csv = read_request<ExportCsvRequest>(with_cred(R"({"write_to_directory":"d","borehole_ids":[],"credentials":$C,"language_id":""})"));
  ASSERT_TRUE(csv);
  // An empty language_id is kept as an empty string, not turned into std::nullopt.
  EXPECT_EQ(to_message(std::move(*csv)).language_id, std::optional<std::string>(""));

  // The LAS item array is read positionally as borehole id, download_original, include_strat,
  // include_litho, include_logs, and the integer default_step 2 reads as a double.
  auto las = read_request<ExportLasRequest>(with_cred(R"({"write_to_directory":"d","requested_data":[["b",false,true,false,["x"]]],"credentials":$C,"default_step":2})"));
  ASSERT_TRUE(las);
  const auto lsm = to_message(std::move(*las));
  EXPECT_EQ(lsm.default_step, 2.0);
  // Members not named in the designated initialiser keep their defaults, so download_original and
  // include_litho must read as false.
  EXPECT_EQ(lsm.requested_data, (std::vector<proto::RequestedBoreholeLasExport>{
                                     {.borehole_id = "b", .include_strat = true, .include_logs = {"x"}}}));
}

TEST(RequestRecords, AFailedReadGivesNoRecord) {
  // A repeated id fails the whole read even though the first value was valid; no partly filled
  // record is returned.
  EXPECT_FALSE(read_request<ListLayersRequest>(with_cred(R"({"id":"after","credentials":$C,"id":"x"})")));
  const auto read = read_request<ListLayersRequest>(with_cred(R"({"id":"after","credentials":$C})"));
  ASSERT_TRUE(read);
  // The same text without the duplicate reads, so the failure above came from the repeated key
  // alone.
  EXPECT_EQ(read->id, "after");
}

TEST(RequestRecords, ExportItemsKeepTheirStorage) {
  // to_message takes the record by rvalue and the test expects requested_data to be moved: the
  // message's buffer must be the very one the record allocated, and both items must survive.
  ExportAllRequest all{.requested_data = {{"a", true, {}}, {"b", false, {"x"}}}};
  const auto* storage = all.requested_data.data();
  const auto all_message = to_message(std::move(all));
  EXPECT_EQ(all_message.requested_data.data(), storage);
  EXPECT_EQ(all_message.requested_data.size(), 2u);

  // The LAS record is checked the same way, with one item whose unnamed members keep their
  // defaults.
  ExportLasRequest las{.requested_data = {{.borehole_id = "a", .include_litho = true}}};
  const auto* las_storage = las.requested_data.data();
  EXPECT_EQ(to_message(std::move(las)).requested_data.data(), las_storage);
}

}  // namespace
}  // namespace zud::api
