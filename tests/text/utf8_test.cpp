#include <gtest/gtest.h>

#include <string>

#include "zud/text/utf8.hpp"

namespace zud::text {
namespace {

const std::string kFffd = "\xef\xbf\xbd";

// Whether the bytes are well-formed, and what the lossy conversion makes of them.
TEST(Utf8, ValidationAndOneReplacementPerMaximalSubpart) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"", true, ""},
      {"plain \xc3\xa4 \xe2\x82\xac", true, "plain \xc3\xa4 \xe2\x82\xac"},
      {"\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", true,
       "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"\xff", false, kFffd},
      {"\xc3", false, kFffd},                                    // truncated at the end
      {"\xe2\x82", false, kFffd},                                // one subpart of two bytes
      {"\xe2\x82" "A", false, kFffd + "A"},
      {"\xf0\x90\x80", false, kFffd},
      {"\xed\xa0\x80", false, kFffd + kFffd + kFffd},            // surrogate
      {"\xc0\xaf", false, kFffd + kFffd},                        // overlong
      {"\xe0\x9f\xbf", false, kFffd + kFffd + kFffd},            // overlong
      {"\xf0\x8f\xbf\xbf", false, kFffd + kFffd + kFffd + kFffd},  // overlong
      {"\xf4\x90\x80\x80", false, kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false, kFffd + kFffd + kFffd + kFffd},
      {"\x80\xbf", false, kFffd + kFffd},
      {"a\xf1\x80\x80\xe1\x80\xc2" "b\x80" "c\x80\xbf" "d", false,
       "a" + kFffd + kFffd + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d"},
      // Past the eight-byte ASCII blocks.
      {std::string(16, 'a') + "\xe2\x82\xac", true, std::string(16, 'a') + "\xe2\x82\xac"},
      {std::string(17, 'a') + "\xff", false, std::string(17, 'a') + kFffd},
      {std::string(9, 'a') + "\xe2\x82\xac" + std::string(8, 'b') + "\xe2\x82", false,
       std::string(9, 'a') + "\xe2\x82\xac" + std::string(8, 'b') + kFffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
  }
}

// Each boundary code point, encoded and decoded.
TEST(Utf8, EncodesAndDecodesCodePoints) {
  struct Case {
    char32_t cp;
    std::string bytes;
  } cases[] = {
      {0x00, std::string(1, '\0')}, {0x41, "A"},
      {0x7F, "\x7f"},               {0x80, "\xc2\x80"},
      {0x7FF, "\xdf\xbf"},          {0x800, "\xe0\xa0\x80"},
      {0xD7FF, "\xed\x9f\xbf"},     {0xE000, "\xee\x80\x80"},
      {0xFFFD, "\xef\xbf\xbd"},     {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"}, {0x1F600, "\xf0\x9f\x98\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.cp));
    std::string out = "x";
    append_utf8(out, c.cp);
    EXPECT_EQ(out, "x" + c.bytes);
    const Utf8Step step = decode_utf8(c.bytes + "z", 0);
    EXPECT_TRUE(step.valid);
    EXPECT_EQ(step.code_point, c.cp);
    EXPECT_EQ(step.length, c.bytes.size());
  }
  const Utf8Step bad = decode_utf8("\xe2\x82" "A", 0);
  EXPECT_FALSE(bad.valid);
  EXPECT_EQ(bad.code_point, 0xFFFDu);
  EXPECT_EQ(bad.length, 2u);
}

}  // namespace
}  // namespace zud::text
