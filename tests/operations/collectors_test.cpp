/*
 * Checks two kinds of stream collectors by hand, with no service: the borehole collector, which
 * gathers streamed boreholes into a map keyed by id, and the log value and log summary collectors,
 * which fail on a message without its log info. Each test calls add for every message and then
 * finish on the moved collector, which hands over the gathered value. An add returns no value on
 * success and an Error otherwise, and the error test also captures the log events to see where the
 * error is reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture.hpp"
#include "zud/client/collectors.hpp"
#include "zud/client/log_collectors.hpp"

using zud::client::collect_boreholes;
using zud::proto::Borehole;

namespace {

TEST(collect_boreholes, ByteOrderedAndTheLaterBoreholeWins) {
  collect_boreholes collect;
  // Byte order puts uppercase before lowercase and "a10" before "a9"; the empty id is a key like
  // any other.
  for (const char* id : {"b", "B7", "a10", "", "a9", "B"}) collect.add(Borehole{id, 1.0, 2.0, 3.0, "srs", 4.0});
  // A later borehole with an id already seen replaces the earlier one whole, not field by field.
  collect.add(Borehole{"B7", 9.0, 0.0, 0.0, "", 0.0});
  collect.add(Borehole{"", 5.0, 5.0, 5.0, "x", 5.0});
  auto map = std::move(collect).finish();

  std::vector<std::string> keys;
  for (const auto& [key, borehole] : map) {
    keys.push_back(key);
    EXPECT_EQ(key, borehole.id);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "B7", "a10", "a9", "b"}));
  EXPECT_EQ(map.at("B7"), (Borehole{"B7", 9.0, 0.0, 0.0, "", 0.0}));
  EXPECT_EQ(map.at(""), (Borehole{"", 5.0, 5.0, 5.0, "x", 5.0}));
}

TEST(collect_boreholes, EmptyStreamGivesEmptyMap) { EXPECT_TRUE(collect_boreholes{}.finish().empty()); }

}  // namespace

namespace {

using zud::client::Error;
using zud::client::ErrorKind;

// A message without log_info stops the log collectors with an Internal error
// that is logged where it is made; what was gathered before stays out of it.
TEST(LogCollectors, AMessageWithoutLogInfoIsALoggedInternalError) {
  const Error expected{ErrorKind::Internal, "Field `log_info` is not set"};
  zud::testing::ScopedCapture capture;

  zud::client::collect_log_values values;
  EXPECT_EQ(values.add({"B1", zud::proto::LogInfo{"GR", "", std::nullopt}, {}, {}}), std::nullopt);
  // The first add succeeds; the second, with no log info, gives the Internal error.
  EXPECT_EQ(values.add({"B2", std::nullopt, {{1.0}}, {2.0}}), expected);

  zud::client::collect_log_summaries summaries;
  EXPECT_EQ(summaries.add({zud::proto::LogInfo{}, 1.0, 2.0}), std::nullopt);
  EXPECT_EQ(summaries.add({std::nullopt, 1.0, 2.0}), expected);

  // Two error events in all: one per failing add and none for the good ones.
  auto events = capture->events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& event : events) {
    EXPECT_EQ(event.level, zur_erovur::Level::Error);
    EXPECT_EQ(event.target, "zud_adevoded_client");
    EXPECT_EQ(event.field("error"), expected.message);
  }
}

}  // namespace
