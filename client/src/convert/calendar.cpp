/*
 * Converts between Gregorian dates and day numbers, and from Unix seconds with nanoseconds to a
 * DateTime. Day numbers count 1970-01-01 as day 0. Both directions work in 400-year eras that
 * start on 1 March, so the leap day is the last day of a counted year. Days before kMinYear-01-01
 * or after kMaxYear-12-31 give none.
 */
#include "zud/client/calendar.hpp"

namespace zud::client {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kDaysPerEra = 146097;  // 400 Gregorian years

// Quotient rounded towards minus infinity, for a positive divisor.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b < 0) ? q - 1 : q;
}

// Days are counted in eras starting on 0000-03-01, so the leap day ends a year.
constexpr std::int64_t days_from_civil_impl(std::int64_t y, unsigned m, unsigned d) {
  // January and February count in the year before, so 1970-01-01 works with y = 1969.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);                 // 0..399
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // 0..365
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // 0..146096
  // Example for 1970-01-01: era 4, yoe 369, doy 306 and doe 135080. Since 4 * 146097 + 135080 =
  // 719468, the result is day 0.
  return era * kDaysPerEra + static_cast<std::int64_t>(doe) - 719468;
}

constexpr std::int64_t kFirstDay = days_from_civil_impl(kMinYear, 1, 1);
constexpr std::int64_t kLastDay = days_from_civil_impl(kMaxYear, 12, 31);

}  // namespace

std::int64_t days_from_civil(std::int32_t year, unsigned month, unsigned day) {
  return days_from_civil_impl(year, month, day);
}

std::optional<CivilDate> civil_from_days(std::int64_t days) {
  // The range check comes first, so the arithmetic below stays small.
  if (days < kFirstDay || days > kLastDay) return std::nullopt;
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, kDaysPerEra);
  const auto doe = static_cast<unsigned>(z - era * kDaysPerEra);            // 0..146096
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);             // 0..365
  const unsigned mp = (5 * doy + 2) / 153;                                  // 0..11
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  // Month positions 10 and 11 are January and February, which belong to the next civil year.
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{.year = static_cast<std::int32_t>(year),
                   .month = static_cast<std::uint8_t>(month),
                   .day = static_cast<std::uint8_t>(day)};
}

std::optional<DateTime> datetime_from_unix(std::int64_t seconds, std::int32_t nanos) {
  const std::int64_t days = floor_div(seconds, kSecondsPerDay);
  // From the remainder: days * kSecondsPerDay overflows for the lowest seconds.
  const std::int64_t rest = seconds % kSecondsPerDay;
  const auto second_of_day = static_cast<std::uint32_t>(rest < 0 ? rest + kSecondsPerDay : rest);
  const auto date = civil_from_days(days);
  if (!date) return std::nullopt;
  const auto n = static_cast<std::uint32_t>(nanos);
  // A negative nanos becomes a value above 2^31 after the cast, so it fails here too.
  if (n > 1'999'999'999u) return std::nullopt;
  // Nanos of one second or more are kept only in the last second of a minute, as time past its
  // end.
  if (n >= 1'000'000'000u && second_of_day % 60 != 59) return std::nullopt;
  return DateTime{.date = *date, .second_of_day = second_of_day, .nanos = n};
}

}  // namespace zud::client
