#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zud/client/collectors.hpp"

using zud::client::CollectBoreholes;
using zud::proto::Borehole;

namespace {

TEST(CollectBoreholes, ByteOrderedAndTheLaterBoreholeWins) {
  CollectBoreholes collect;
  for (const char* id : {"b", "B7", "a10", "", "a9", "B"}) collect.add(Borehole{id, 1.0, 2.0, 3.0, "srs", 4.0});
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

TEST(CollectBoreholes, EmptyStreamGivesEmptyMap) { EXPECT_TRUE(CollectBoreholes{}.finish().empty()); }

}  // namespace
