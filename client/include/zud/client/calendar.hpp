// Proleptic Gregorian calendar arithmetic for the timestamps the service sends.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

namespace zud::client {

// The years a converted timestamp may fall in.
inline constexpr std::int32_t kMinYear = -262143;
inline constexpr std::int32_t kMaxYear = 262142;

struct CivilDate {
  std::int32_t year = 1970;
  std::uint8_t month = 1;  // 1..12
  std::uint8_t day = 1;    // 1..31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// A UTC date and time of day without a time zone. `nanos` of 1'000'000'000
// and more stand for a leap second and occur only in second 59 of a minute.
struct DateTime {
  CivilDate date;
  std::uint32_t second_of_day = 0;  // 0..86399
  std::uint32_t nanos = 0;          // 0..1'999'999'999
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Days since 1970-01-01 of the given date. Exact for every year of int32.
std::int64_t days_from_civil(std::int32_t year, unsigned month, unsigned day);

// The date `days` after 1970-01-01, or none when its year lies outside
// kMinYear..kMaxYear. Defined for every int64 value.
std::optional<CivilDate> civil_from_days(std::int64_t days);

// Reads seconds since 1970-01-01T00:00:00Z and nanos as a point in time: the
// day is seconds floor-divided by 86400, the second of the day the remainder.
// None when the year is out of range, when nanos (read as unsigned) exceeds
// 1'999'999'999, or when nanos >= 1'000'000'000 outside second 59.
std::optional<DateTime> datetime_from_unix(std::int64_t seconds, std::int32_t nanos);

}  // namespace zud::client
