#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/operation.hpp"
#include "zud_adevoded_api.h"

using zud::api::encode_json_result;
using zud::api::Error;
using zud::api::ErrorKind;

namespace {

std::string take(char* text) {
  std::string out(text);
  api_free_string(text);
  return out;
}

TEST(ResultStep, WritesTheValueOrReportsTheFixedTexts) {
  auto strings = [](zud::json::Writer& out, const std::string& v) { out.string(v); };
  auto ok = encode_json_result(std::string("caf\xc3\xa9\t\"x\""), strings);
  ASSERT_TRUE(std::holds_alternative<char*>(ok));
  EXPECT_EQ(take(std::get<char*>(ok)), "\"caf\xc3\xa9\\t\\\"x\\\"\"");

  // An escaped NUL is fine; a raw one in the text is not.
  auto escaped = encode_json_result(std::string("a\0b", 3), strings);
  ASSERT_TRUE(std::holds_alternative<char*>(escaped));
  EXPECT_EQ(take(std::get<char*>(escaped)), "\"a\\u0000b\"");
  auto raw = encode_json_result(std::string("a\0b", 3),
                                [](zud::json::Writer& out, const std::string& v) { out.buffer().append(v); });
  ASSERT_TRUE(std::holds_alternative<Error>(raw));
  EXPECT_EQ(std::get<Error>(raw), (Error{ErrorKind::Internal, "Nul byte in decoded json string."}));

  auto failing = encode_json_result(1, [](zud::json::Writer&, const int&) { return false; });
  ASSERT_TRUE(std::holds_alternative<Error>(failing));
  EXPECT_EQ(std::get<Error>(failing), (Error{ErrorKind::Internal, "Error decoding value to json string."}));

  // A long result grows past the first 128 bytes and comes back whole.
  std::string big(1000, 'z');
  auto grown = encode_json_result(big, strings);
  ASSERT_TRUE(std::holds_alternative<char*>(grown));
  EXPECT_EQ(take(std::get<char*>(grown)), "\"" + big + "\"");
}

}  // namespace
