/*
 * Tests the JSON writer side. append_double's text layout, the exact read-back of that text
 * through Reader, and the few-decimals shortcut matched against append_double_shortest come first.
 * Then the chained Writer calls with their automatic separators and escapes, and Buffer growth.
 * The Buffer tests include an 80 MiB text that is handed over as a C string.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "zud/json/reader.hpp"
#include "zud/json/writer.hpp"

namespace zud::json {
namespace {

// Formats one double into a fresh Buffer and returns the text.
std::string layout(double v) {
  Buffer b;
  append_double(b, v);
  return std::string(b.view());
}

// The table pins down the layout. Whole numbers keep ".0". Plain decimals run from 0.00001 up to
// 1e15, while 1e-6 and 1e16 switch to exponent form. Positive exponents carry "+", and NaN and the
// infinities become null.
TEST(Writer, DoubleLayout) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {3, "3.0"},
      {5, "5.0"},
      {100, "100.0"},
      {-2.5, "-2.5"},
      {12.5, "12.5"},
      {123.456, "123.456"},
      {0.1, "0.1"},
      {0.25, "0.25"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {1e16, "1e+16"},
      {1.2345678901234567e19, "1.2345678901234567e+19"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1e100, "-1e+100"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(layout(c.value), c.text) << c.text;
}

// 20000 xorshift steps produce bit patterns, and each one is reinterpreted as a double through
// memcpy.
TEST(Writer, DoublesReadBackExactly) {
  // A spread of magnitudes and bit patterns, including subnormals.
  std::uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; ++i) {
    // The three shift-and-xor steps (13, 7, 17) spread bits across the whole word, so the
    // exponents and fractions vary widely.
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Non-finite values are skipped because they are written as null and cannot read back as
    // numbers.
    if (!std::isfinite(v)) continue;
    const std::string text = layout(v);
    double back = 0;
    Reader r(text);
    ASSERT_TRUE(r.read_number(back) && r.finish()) << text;
    // Comparing bits with memcmp catches a sign lost on zero, which == would miss.
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
  }
}

// The shortcut for values with few decimals gives the same text as the general
// shortest-digits path: decimals of every length, their neighbours one unit in
// the last place away, and the edges of the shortcut's range.
TEST(Writer, FewDecimalsShortcutMatchesShortestDigits) {
  // Returns an assertion result that shows both texts when they differ.
  auto same = [](double v) {
    Buffer general;
    detail::append_double_shortest(general, v);
    return layout(v) == general.view() ? ::testing::AssertionSuccess()
                                       : ::testing::AssertionFailure() << layout(v) << " vs " << general.view();
  };
  std::vector<double> values = {1e-5, 1e15, 1125899906842624.0, 112589990684262.4, 0.1 + 0.2, 1.0 / 3, 0.5,
                                9.999999999999999e14, 99999.99999999999, 0.30000000000000004, 4503599627370496.5};
  // Powers of ten from 1e-6 to 1e16 cover both edges of the plain-decimal range.
  for (int k = -6; k <= 16; ++k) values.push_back(std::pow(10.0, k));
  for (int d = 0; d < 9; ++d) values.push_back(1125899906842624.0 / std::pow(10.0, d));
  std::mt19937_64 next(0x9E3779B97F4A7C15);
  // Random decimals: an integer of 1 to 17 digits divided by 10 to the power 0 to 9.
  for (int i = 0; i < 50000; ++i) {
    const int digits = 1 + static_cast<int>(next() % 17);
    const auto m = static_cast<double>(next() % static_cast<std::uint64_t>(std::pow(10.0, digits)));
    values.push_back(m / std::pow(10.0, static_cast<double>(next() % 10)));
  }
  for (const double base : std::vector<double>(values)) {
    // Each value is also tested one unit in the last place toward zero and away from it, and
    // negated.
    for (const double v : {base, std::nextafter(base, 0.0), std::nextafter(base, 1e300)}) {
      ASSERT_TRUE(same(v)) << v;
      ASSERT_TRUE(same(-v)) << -v;
    }
  }
}

// Commas and colons come from the Writer, not from the calls. Control bytes are escaped, while
// 0x7f, '/' and bytes with the high bit pass through unchanged. raw_value is copied verbatim.
TEST(Writer, CompactTokensWithSeparators) {
  Buffer b;
  Writer w(b);
  w.begin_object().key("a").integer(-3).key("b").begin_array().end_array().key("c").begin_array();
  w.string("x\t\"\x01\x1f\x7f/\xc3\xa9").boolean(true).null().unsigned_integer(18446744073709551615ull);
  w.begin_object().end_object().number(1.0).end_array().key("d").raw_value("{\"z\":1}").end_object();
  EXPECT_EQ(b.view(),
            "{\"a\":-3,\"b\":[],\"c\":[\"x\\t\\\"\\u0001\\u001f\x7f/\xc3\xa9\",true,null,18446744073709551615,{},1.0],"
            "\"d\":{\"z\":1}}");
}

// 100 entries of "0.5" (3 bytes each), 99 commas and 2 brackets make 401 bytes, which is past the
// starting 128, so the buffer must have grown.
TEST(Writer, BufferStartsAt128AndGrows) {
  Buffer b;
  EXPECT_EQ(b.capacity(), 128u);
  Writer w(b);
  w.begin_array();
  for (int i = 0; i < 100; ++i) w.number(0.5);
  w.end_array();
  EXPECT_EQ(b.size(), 2 + 100 * 3 + 99);
}

// Past 8 MiB the text moves into a large block once, and grows on past the
// room reserved there; every byte survives both moves and the hand-over.
TEST(Writer, LargeTextSurvivesTheMoveAndLaterGrowth) {
  Buffer b;
  std::string piece;
  std::size_t written = 0;
  // Pieces are 1 to 5000 bytes long, with the length taken from (i * 7919) % 5000 plus one. Each
  // piece is filled with a letter cycling through a to z, until 80 MiB are written.
  for (std::size_t i = 0; written < (std::size_t{80} << 20); ++i) {
    piece.assign(1 + (i * 7919) % 5000, static_cast<char>('a' + i % 26));
    b.append(piece);
    written += piece.size();
  }
  ASSERT_EQ(b.size(), written);
#if defined(__linux__)
  // Past its first reserve (64 MiB) the text is still in a block aligned for huge pages.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % (std::size_t{2} << 20), 0u);
#endif
  // After this call the caller owns the text and releases it with std::free below.
  char* text = b.release_c_string();
  written = 0;
  bool same = true;
  // Replays the same sequence of pieces to check every byte that survived the moves.
  for (std::size_t i = 0; same && written < (std::size_t{80} << 20); ++i) {
    const std::size_t n = 1 + (i * 7919) % 5000;
    for (std::size_t k = 0; k < n; ++k) same = same && text[written + k] == static_cast<char>('a' + i % 26);
    written += n;
  }
  EXPECT_TRUE(same);
  // The released text ends with a NUL right after the last written byte.
  EXPECT_EQ(text[written], '\0');
  std::free(text);
}

}  // namespace
}  // namespace zud::json
