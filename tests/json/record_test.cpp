#include <gtest/gtest.h>

#include "zud/json/record.hpp"

namespace zud::json::test_records {

struct Item {
  std::string id;
  bool flag = false;
  bool operator==(const Item&) const = default;
};
constexpr auto json_fields(std::type_identity<Item>) {
  return std::tuple{field("id", &Item::id), field("flag", &Item::flag)};
}

struct Sample {
  std::vector<Item> items;
  std::string srs = "";
  std::optional<std::string> note;
  double step = 0.1;
  std::optional<std::string> lang;
  bool operator==(const Sample&) const = default;
};
constexpr auto json_fields(std::type_identity<Sample>) {
  return std::tuple{field("items", &Sample::items), field("srs", &Sample::srs, Presence::Default),
                    field("note", &Sample::note, Presence::Optional),
                    field("step", &Sample::step, Presence::Default),
                    field("lang", &Sample::lang, Presence::OptionalDefaultNothing)};
}

namespace {

struct Case {
  const char* text;
  std::optional<Sample> expected;
};

TEST(RecordReader, ObjectAndArrayForms) {
  const Sample minimal{{}, "", std::nullopt, 0.1, std::nullopt};
  const Sample full{{{"a", true}, {"b", false}}, "EPSG", "n", 5.0, "de"};
  const Case cases[] = {
      {R"({"items":[]})", minimal},
      {R"({"lang":null,"note":null,"items":[],"zzz":{"deep":[[[1e999]]]}})", minimal},
      {R"({"items":[{"flag":true,"id":"a"},["b",false]],"srs":"EPSG","note":"n","step":5,"lang":"de"})", full},
      {R"([[["a",true],{"id":"b","flag":false,"x":1}],"EPSG","n",5,"de"])", full},
      {R"([[],"",null,0.1])", minimal},
      {R"([[],"",null])", minimal},
      // failures
      {R"({})", std::nullopt},                                // required field missing
      {R"({"items":[],"items":[]})", std::nullopt},           // repeated field
      {R"({"items":[],"srs":null})", std::nullopt},           // null for a defaulted text
      {R"({"items":[],"step":null})", std::nullopt},          // null for a defaulted number
      {R"({"items":null})", std::nullopt},                    // null for a list
      {R"({"items":[{"id":"a"}]})", std::nullopt},            // nested required missing
      {R"({"items":[{"id":"a","flag":1}]})", std::nullopt},   // number as a flag
      {R"({"items":[{"id":5,"flag":true}]})", std::nullopt},  // number as a text
      {R"({"items":[],"step":"5"})", std::nullopt},           // text as a number
      {R"({"items":[],"zzz":[1,]})", std::nullopt},           // skipped value must be valid JSON
      {R"({"items":[],"step":1e400})", std::nullopt},         // out of range
      {R"([[]])", std::nullopt},                              // srs must be given in the array form
      {R"([[],""])", std::nullopt},                           // the optional element must be there
      {R"([[],"",null,0.1,null,1])", std::nullopt},           // surplus element
      {R"([])", std::nullopt},
      {R"("x")", std::nullopt},
      {R"(null)", std::nullopt},
      {R"({"items":[]} 1)", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_record_text<Sample>(c.text), c.expected) << c.text;
  }
}

TEST(RecordReader, KeysAreComparedAfterUnescaping) {
  auto s = read_record_text<Sample>(R"({"\u0069tems":[],"\u0073rs":"x"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->srs, "x");
  EXPECT_FALSE(read_record_text<Sample>(R"({"items":[],"\u0069tems":[]})"));
  // Case matters.
  EXPECT_FALSE(read_record_text<Sample>(R"({"Items":[]})"));
}

TEST(RecordReader, NestingLimitAppliesToRecordsButNotToSkippedValues) {
  // Nested lists of items reach depth 3 ("{", "items" array, item); build
  // depth with a skipped value instead.
  const std::string deep_skip = R"({"items":[],"x":)" + std::string(1000, '[') + std::string(1000, ']') + "}";
  EXPECT_TRUE(read_record_text<Sample>(deep_skip));
}

}  // namespace
}  // namespace zud::json::test_records
