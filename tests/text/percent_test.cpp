#include <gtest/gtest.h>

#include <string>

#include "zud/text/percent.hpp"

namespace zud::text {
namespace {

TEST(PercentDecode, EscapesWithTwoHexDigitsOnly) {
  const struct {
    const char* text;
    std::string decoded;
  } cases[] = {
      {"", ""},
      {"a%20b", "a b"},
      {"%41%4a%4A", "AJJ"},
      {"%c3%A9", "\xc3\xa9"},
      {"%ff%00", std::string("\xff\0", 2)},
      {"%41", "A"},
      {"%%41", "%A"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%4", "%zz%4"},
      {"%4g", "%4g"},
      {"%+1", "%+1"},
      {"%2541", "%41"},  // decoded once
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.text), c.decoded) << c.text;
}

}  // namespace
}  // namespace zud::text
