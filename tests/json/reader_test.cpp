/*
 * Tests the JSON reader. Every whole text in the grammar table goes through two paths: building a
 * Value with read_value, and skip_value, which only checks the grammar. Later tests cover escape
 * decoding, conversion of numbers to the nearest double with range limits, the nesting limit
 * (which counts only containers actually read), failure that sticks once set, and the order of
 * members in a Value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "zud/json/reader.hpp"
#include "zud/json/value.hpp"

namespace zud::json {
namespace {

// Builds a full Value tree and keeps only whether read_text accepted the text; the tree itself is
// discarded.
bool parses_as_value(std::string_view text) {
  Value v;
  return read_text(text, [&](Reader& r) { return read_value(r, v); });
}
// Checks the same text without building anything, so the grammar table can require both paths to
// agree.
bool parses_as_skip(std::string_view text) {
  return read_text(text, [](Reader& r) { return r.skip_value(); });
}

struct TextCase {
  const char* text;
  bool accepted;
};

// The rejected texts include empty input, a leading byte order mark, vertical tab used as
// whitespace, trailing text or separators, leading zeros, bare fractions, unpaired surrogates and
// invalid UTF-8 inside strings.
TEST(Reader, GrammarOfWholeTextsBufferedAndSkipped) {
  const TextCase cases[] = {
        {"{}", true}, {" \t\r\n[1, 2 ,3]\n\r\t ", true}, {"0", true},
        {"-0.0e+0", true}, {"1E5", true}, {"\"a\\u00e9\\ud83d\\ude00\"", true},
        {"{\"a\":{\"b\":[true,false,null,{}]}}", true}, {"\"\xc3\xa9\"", true},
        {"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", true}, {"1e400", true},  // grammar only
        {"", false}, {"   ", false}, {"\xef\xbb\xbf{}", false}, {"{} x", false},
        {"{},", false}, {"{}{}", false}, {"\v{}", false}, {"[1,]", false},
        {"[,1]", false}, {"{\"a\":1,}", false}, {"{\"a\" 1}", false},
        {"{a:1}", false}, {"{'a':1}", false}, {"[1 2]", false}, {"01", false},
        {"-01", false}, {"+1", false}, {"1.", false}, {".5", false},
        {"1e", false}, {"1e+", false}, {"0x10", false}, {"NaN", false},
        {"Infinity", false}, {"-", false}, {"True", false}, {"nul", false},
        {"nulll", false}, {"\"abc", false}, {"\"a\tb\"", false},
        {"\"\x01\"", false}, {"\"\\x\"", false}, {"\"\\u12\"", false},
        {"\"\\ud800\"", false}, {"\"\\udc00\"", false}, {"\"\\ud800\\u0041\"", false},
        {"\"\\ud800x\"", false}, {"\"\xff\"", false}, {"\"\xc0\xaf\"", false},
        {"\"\xed\xa0\x80\"", false}, {"\"\xf4\x90\x80\x80\"", false}, {"\"\xc3\"", false},
        {"[", false}, {"{", false}, {"]", false}, {"[}", false},
        {"{]", false}, {"{\"a\"}", false}, {"{\"a\":}", false}};
  // Running each case through both paths keeps the skipping reader and the value reader in step on
  // every case.
  for (const auto& c : cases) {
    EXPECT_EQ(parses_as_value(c.text), c.accepted) << c.text;
    EXPECT_EQ(parses_as_skip(c.text), c.accepted) << c.text;
  }
}

TEST(Reader, DecodesEscapesAndJoinsSurrogatePairs) {
  std::string s;
  Reader r(R"("a\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\ude00\u0000z")");
  ASSERT_TRUE(r.read_string(s));
  EXPECT_EQ(s, std::string("a\"\\/\b\f\n\r\tA\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\0z", 21));
}

// Magnitudes below the smallest double round to a zero that keeps its sign, while magnitudes
// beyond the largest double fail instead of becoming infinity.
TEST(Reader, NumbersReadToTheNearestDouble) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"5", true, 5.0},
      {"-0", true, -0.0},
      {"0.1", true, 0.1},
      {"1e2", true, 100.0},
      {"1.7976931348623157e308", true, 1.7976931348623157e308},
      {"4.9e-324", true, 5e-324},
      {"1e-400", true, 0.0},
      {"-1e-400", true, -0.0},
      {"0.0000000000000000000000001e-380", true, 0.0},
      {"123456789012345678901234567890", true, 1.2345678901234568e29},
      {"1e400", false, 0},
      {"-1e400", false, 0},
      {"1.7976931348623159e308", false, 0},
      {"100000e99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    // Starting from 42 means that a case which leaves v untouched cannot pass by accident.
    double v = 42;
    Reader r(c.text);
    // finish is also required, so text left after the number counts as a failure.
    EXPECT_EQ(r.read_number(v) && r.finish(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is compared separately.
      EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
    }
  }
}

// For example, nested_arrays(3) gives "[[[]]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Reader, NestingLimitCountsReadContainersOnly) {
  EXPECT_TRUE(parses_as_value(nested_arrays(127)));
  // 127 nested containers are read and 128 are not, which puts the limit for built values between
  // the two.
  EXPECT_FALSE(parses_as_value(nested_arrays(128)));
  // Skipped values are only grammar-checked, however deep (and without recursion).
  EXPECT_TRUE(parses_as_skip(nested_arrays(200000)));
  // With one closing bracket missing, the skip still fails, so deep skipping keeps checking the
  // grammar.
  EXPECT_FALSE(parses_as_skip(std::string(200000, '[') + std::string(199999, ']')));
  // Skipping inside an object at depth 126 does not add to the count.
  const std::string inner = std::string(126, '[') + "{\"skip\":" + nested_arrays(50) + "}" + std::string(126, ']');
  Reader r(inner);
  // Reads arrays by recursion and treats any other value as an object whose members are skipped.
  // 126 arrays plus the object make 127 counted containers, and the 50 skipped arrays inside add
  // nothing to that count.
  std::function<bool()> descend = [&]() -> bool {
    auto k = r.peek();
    if (k == Kind::Array) {
      if (!r.begin_array()) return false;
      while (r.next_element())
        if (!descend()) return false;
      // next_element returns false both at the end and on error, so failed() tells the two apart.
      return !r.failed();
    }
    std::string key;
    if (!r.begin_object()) return false;
    while (r.next_member(key))
      if (!r.skip_value()) return false;
    return !r.failed();
  };
  EXPECT_TRUE(descend() && r.finish()) << r.error();
}

// Once read_number fails on x, every later call returns false, and error() keeps a message
// describing it.
TEST(Reader, FailureSticks) {
  Reader r("[1, x]");
  double v = 0;
  ASSERT_TRUE(r.begin_array());
  ASSERT_TRUE(r.next_element());
  ASSERT_TRUE(r.read_number(v));
  // The comma is still valid, so this step succeeds before the failure happens.
  EXPECT_TRUE(r.next_element());
  EXPECT_FALSE(r.read_number(v));
  EXPECT_TRUE(r.failed());
  EXPECT_FALSE(r.next_element());
  EXPECT_FALSE(r.finish());
  EXPECT_FALSE(r.error().empty());
}

// The repeated key "b" stays as a separate third member instead of replacing the first, and
// numbers keep their source text ("1").
TEST(Reader, ValueKeepsMembersInOrderWithDuplicates) {
  Value v;
  ASSERT_TRUE(read_text(R"({"b":1,"a":[true,null],"b":"x"})", [&](Reader& r) { return read_value(r, v); }));
  ASSERT_EQ(v.members.size(), 3u);
  EXPECT_EQ(v.members[0].first, "b");
  EXPECT_EQ(v.members[0].second.text, "1");
  EXPECT_EQ(v.members[1].second.items.size(), 2u);
  EXPECT_EQ(v.members[2].second.kind, Kind::String);
}

}  // namespace
}  // namespace zud::json
