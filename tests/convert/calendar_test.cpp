/*
 * Tests the calendar conversions and the sorted map they are built with. datetime_from_unix turns
 * Unix seconds and nanoseconds into a date and a second of the day, accepting nanoseconds of one
 * second or more only as a leap second in second 59 of a minute, and rejecting instants outside
 * the year range. days_from_civil and civil_from_days are checked against std::chrono's calendar
 * and at both ends of the range. SortedMap orders keys by unsigned bytes, and a later equal key
 * replaces the held value.
 */
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "zud/client/calendar.hpp"
#include "zud/client/sorted_map.hpp"

namespace zud::client {
namespace {

// An empty expected value means the instant must be rejected.
struct InstantCase {
  std::int64_t seconds;
  std::int32_t nanos;
  std::optional<DateTime> expected;
};

constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();

// Seconds of the first and last instant of the accepted year range.
const std::int64_t kFirstSecond = days_from_civil(kMinYear, 1, 1) * 86400;
// 86399 is the last second of a day, 24 × 3600 − 1.
const std::int64_t kLastSecond = days_from_civil(kMaxYear, 12, 31) * 86400 + 86399;

TEST(Calendar, InstantsFromUnixSeconds) {
  // Worked rows: 951782400 / 86400 = 11016 days, which is 59 days after 2000-01-01 (day 10957), so
  // 2000-02-29; −62167219200 is −719528 days, which gives 0000-01-01 in the proleptic calendar
  // with a year zero. The leap rows accept nanoseconds from 1e9 to below 2e9 only when the second
  // of the day is 59 mod 60 (59, 86399, and −1 as 86399); 58, a new minute (60), and 2e9 are
  // rejected.
  const InstantCase cases[] = {
      {0, 0, DateTime{{1970, 1, 1}, 0, 0}},
      {-1, 0, DateTime{{1969, 12, 31}, 86399, 0}},
      {-86400, 0, DateTime{{1969, 12, 31}, 0, 0}},
      {-86401, 0, DateTime{{1969, 12, 30}, 86399, 0}},
      {86399, 0, DateTime{{1970, 1, 1}, 86399, 0}},
      {86400, 0, DateTime{{1970, 1, 2}, 0, 0}},
      {951782400, 0, DateTime{{2000, 2, 29}, 0, 0}},
      {-62167219200, 0, DateTime{{0, 1, 1}, 0, 0}},
      {-62167219201, 0, DateTime{{-1, 12, 31}, 86399, 0}},
      {253402300800, 0, DateTime{{10000, 1, 1}, 0, 0}},
      // Leap second: only in second 59 of a minute.
      {59, 1'500'000'000, DateTime{{1970, 1, 1}, 59, 1'500'000'000}},
      {86399, 1'999'999'999, DateTime{{1970, 1, 1}, 86399, 1'999'999'999}},
      {-1, 1'000'000'000, DateTime{{1969, 12, 31}, 86399, 1'000'000'000}},
      {58, 1'500'000'000, std::nullopt},
      {60, 1'000'000'000, std::nullopt},
      {59, 2'000'000'000, std::nullopt},
      {0, 999'999'999, DateTime{{1970, 1, 1}, 0, 999'999'999}},
      {0, -1, std::nullopt},
      {59, std::numeric_limits<std::int32_t>::min(), std::nullopt},
      // The year range, at both ends.
      {kFirstSecond, 0, DateTime{{kMinYear, 1, 1}, 0, 0}},
      {kFirstSecond - 1, 0, std::nullopt},
      {kLastSecond, 0, DateTime{{kMaxYear, 12, 31}, 86399, 0}},
      {kLastSecond + 1, 0, std::nullopt},
      {kI64Min, 0, std::nullopt},
      {kI64Max, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "seconds " << c.seconds << " nanos " << c.nanos);
    // Compares the optionals, so a wrong rejection and a wrong date both fail.
    EXPECT_EQ(datetime_from_unix(c.seconds, c.nanos), c.expected);
  }
}

TEST(Calendar, AgreesWithStandardLibraryAcrossItsRange) {
  using namespace std::chrono;
  // std::chrono's year runs from −32767 to 32767, so the check covers that span.
  const auto first = sys_days{year{-32767} / January / 1}.time_since_epoch().count();
  const auto last = sys_days{year{32767} / December / 31}.time_since_epoch().count();
  // A step of 11 days samples about 2.2 million days and lands on every day of the month and every
  // month over the span; each sampled date must also convert back to the same day count.
  for (std::int64_t d = first; d <= last; d += 11) {
    const year_month_day ymd{sys_days{days{d}}};
    const auto got = civil_from_days(d);
    ASSERT_TRUE(got.has_value()) << d;
    ASSERT_EQ(got->year, static_cast<int>(ymd.year())) << d;
    ASSERT_EQ(got->month, static_cast<unsigned>(ymd.month())) << d;
    ASSERT_EQ(got->day, static_cast<unsigned>(ymd.day())) << d;
    ASSERT_EQ(days_from_civil(got->year, got->month, got->day), d);
  }
}

TEST(Calendar, RoundTripsAtTheEdgesOfTheYearRange) {
  // Both range ends, plus −1, 0 and 1 around year zero, and months on both sides of February.
  for (const std::int32_t y : {kMinYear, kMinYear + 1, -1, 0, 1, kMaxYear - 1, kMaxYear}) {
    for (const unsigned m : {1u, 2u, 3u, 12u}) {
      const std::int64_t d = days_from_civil(y, m, 1);
      const auto got = civil_from_days(d);
      ASSERT_TRUE(got.has_value()) << y << "-" << m;
      EXPECT_EQ(*got, (CivilDate{y, static_cast<std::uint8_t>(m), 1}));
      // The day before a month start is the last day of the previous month.
      const auto before = civil_from_days(d - 1);
      // The day before the first accepted day lies outside the range and must be rejected.
      if (y == kMinYear && m == 1) {
        EXPECT_FALSE(before.has_value());
      } else {
        ASSERT_TRUE(before.has_value());
        // The previous day belongs to the previous month, wrapping from January to December.
        EXPECT_EQ(before->month, m == 1 ? 12 : m - 1);
      }
    }
  }
  // -262143 and 262142 are not leap years; -262144 would be.
  EXPECT_EQ(civil_from_days(days_from_civil(kMinYear, 3, 1) - 1), (CivilDate{kMinYear, 2, 28}));
  // days_from_civil(y, 3, 1) − 1 is the last day of February, so getting the 28th shows both end
  // years are treated as common years.
  EXPECT_EQ(civil_from_days(days_from_civil(kMaxYear, 3, 1) - 1), (CivilDate{kMaxYear, 2, 28}));
}

// Entries inserted one by one, a later equal key replacing the held value.
SortedMap<int> map_of(std::vector<std::pair<std::string, int>> entries) {
  SortedMap<int> map;
  for (auto& [key, value] : entries) insert_replacing(map, key, std::move(value));
  return map;
}

// Keys compare by unsigned byte: "" first, a prefix ("a") before its extensions, "B" (0x42) before
// "a" (0x61), 0x7F before 0x80, and the two-byte key starting 0xC3 after "z".
TEST(SortedMap, KeysInUnsignedByteOrderWithPrefixFirst) {
  auto map = map_of({{"b", 1}, {"aa", 2}, {"\xC3\xA9", 3}, {"a", 4}, {"B", 5},
                     {"z", 6}, {"", 7}, {"a\x7F", 8}, {"a\x80", 9}});
  std::vector<std::string> keys;
  for (const auto& [k, v] : map) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "aa", "a\x7F", "a\x80", "b", "z", "\xC3\xA9"}));
}

TEST(SortedMap, LaterEntryWithEqualKeyWins) {
  auto map = map_of({{"k", 1}, {"a", 2}, {"k", 3}});
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("k"), 3);
  // insert_or_assign also replaces the held value, and find accepts a string_view without building
  // a std::string.
  map.insert_or_assign("k", 4);  // a later message replaces the held value
  EXPECT_EQ(map.find(std::string_view("k"))->second, 4);
}

}  // namespace
}  // namespace zud::client
