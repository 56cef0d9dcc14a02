#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "zud/text/base64.hpp"

namespace zud::text {
namespace {

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
      {std::string("\0\0\0", 3), "AAAA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, DecodesEitherAlphabetWithOrWithoutPadding) {
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"Zm8", "fo"},
      {"-_8", "\xfb\xff"},
      {"+_8=", "\xfb\xff"},
      {"Zg==Zm9v", "f"},  // ends at the first '='
      {"Zg=", "f"},
      {"Z", ""},          // six bits make no byte
      {"Zm 9v", std::nullopt},
      {"Zm9v\n", std::nullopt},
      {"Zm9v*", std::nullopt},
      {"Zm\xc3\xa9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace zud::text
