#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/capture.hpp"
#include "zud/client/collectors/boreholes.hpp"
#include "zud/client/collectors/logs.hpp"

using zud::client::collect_boreholes;
using zud::proto::Borehole;

namespace zud::client {

// What the keyed records hold while they are being added to.
class KeyedRecordsTestPeer {
 public:
  // Records held: the kept ones and the batch's, each in a slot of its own.
  static std::size_t held(const BoreholeMap& r) {
    EXPECT_EQ(r.entries_.size(), r.slots_ - r.free_.size());
    return r.slots_ - r.free_.size();
  }
  static std::size_t slots(const BoreholeMap& r) { return r.chunks_.size() * BoreholeMap::kChunk; }
  static constexpr std::size_t kMinBatch = BoreholeMap::kMinBatch;
  static constexpr std::size_t kChunk = BoreholeMap::kChunk;
};

}  // namespace zud::client

namespace {

// {key, record} pairs as the collector's result reads them.
std::vector<std::pair<std::string, Borehole>> read_out(const zud::client::BoreholeMap& records) {
  std::vector<std::pair<std::string, Borehole>> out;
  for (const auto& [key, borehole] : records) {
    EXPECT_EQ(key, borehole.id);
    out.emplace_back(std::string(key), borehole);
  }
  return out;
}

// The same boreholes through a sorted map where a later equal key replaces
// the earlier record: what the collector must give.
std::vector<std::pair<std::string, Borehole>> expected_for(const std::vector<Borehole>& boreholes) {
  zud::client::SortedMap<Borehole> map;
  for (auto b : boreholes) zud::client::insert_replacing(map, b.id, std::move(b));
  return {map.begin(), map.end()};
}

TEST(collect_boreholes, ByteOrderedAndTheLaterBoreholeWins) {
  struct Case {
    const char* name;
    std::vector<std::string> ids;
  };
  const std::string shared = "ch.geology.boreholes/";
  const std::vector<Case> cases = {
      {"short keys, a prefix before its extensions, upper case before lower",
       {"b", "B7", "a10", "", "a9", "B", "B7", ""}},
      {"keys that differ only after a long shared prefix",
       {shared + "b", shared + "a", shared + "a", shared, shared + "ab", shared + "a\xff", shared + "A"}},
      {"keys equal over eight bytes after the shared prefix",
       {shared + "01234567z", shared + "01234567a", shared + "01234567", shared + "01234567a", shared + "0123456"}},
      {"zero bytes against shorter keys, bytes above 0x7f after ASCII",
       {std::string("k\0", 2), "k", std::string("k\0\0", 3), "k\xc3\xa9", "kz", std::string("k\0", 2)}},
      {"one key only", {"only", "only", "only"}},
      {"eight bytes and more after the shared prefix, differing at any of them",
       {shared + "abcdefgh-1", shared + "abcdefgz", shared + "b0000000", shared + "\xff" "1234567x", shared + "abcdefgh-0",
        shared + "Abcdefghij", shared + "abcdefgh", shared + "azcdefgh", shared + "abcdefgz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Borehole> boreholes;
    double n = 0;
    for (const auto& id : c.ids) boreholes.push_back(
          Borehole{.id = id, .northing = ++n, .easting = 2.0, .elevation = 3.0, .srs = "srs", .total_length = 4.0});
    collect_boreholes collect;
    for (auto b : boreholes) collect.add(std::move(b));
    const auto records = std::move(collect).finish();
    const auto expected = expected_for(boreholes);
    EXPECT_EQ(read_out(records), expected);
    EXPECT_EQ(records.size(), expected.size());
  }
}

// Enough records to fill several storage chunks, in an order unrelated to
// their keys, every fifth one repeated later with other values.
TEST(collect_boreholes, ManyRecordsAcrossChunksWithRepeats) {
  std::vector<Borehole> boreholes;
  std::uint64_t x = 88172645463325252ULL;
  for (int i = 0; i < 5000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    std::string id = "ch.geology.boreholes/" + std::to_string(x % 100000);
    boreholes.push_back(Borehole{.id = id, .northing = static_cast<double>(i), .srs = "srs"});
    if (i % 5 == 0) {
      boreholes.push_back(Borehole{.id = id,
                                   .northing = -static_cast<double>(i),
                                   .easting = 1.0,
                                   .elevation = 1.0,
                                   .srs = "other",
                                   .total_length = 1.0});
    }
  }
  collect_boreholes collect;
  for (auto b : boreholes) collect.add(std::move(b));
  EXPECT_EQ(read_out(std::move(collect).finish()), expected_for(boreholes));
}

// Records held stay bounded by the distinct keys, not by the records added:
// at most twice the distinct keys plus the smallest batch, and the slots
// allocated at most one chunk more.
TEST(KeyedRecords, HeldRecordsAreBoundedByTheDistinctKeys) {
  using Peer = zud::client::KeyedRecordsTestPeer;
  struct Case {
    const char* name;
    std::size_t records;
    std::string (*key)(std::size_t i);  // the key of the i-th record
  };
  const std::vector<Case> cases = {
      {"one key", 20000, [](std::size_t) { return std::string("ch.geology.boreholes/1"); }},
      {"five keys in turn", 20000, [](std::size_t i) { return std::to_string(i % 5); }},
      {"the keys grow to 3000, each repeated", 30000,
       [](std::size_t i) { return std::to_string((i * 7919) % (i / 10 + 1)); }},
      {"3000 keys, then only repeats of them", 30000,
       [](std::size_t i) { return std::to_string(i < 3000 ? i : (i * 31) % 3000); }},
      {"the prefix every key shares shrinks after records were kept", 6000, [](std::size_t i) {
         if (i < 2000) return "ch.geology.boreholes/" + std::to_string((i * 7) % 700);
         if (i < 4000) return "ch.geology.b" + std::to_string((i * 11) % 500);
         return std::to_string(i % 300);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zud::client::BoreholeMap records;
    std::vector<Borehole> boreholes;
    std::set<std::string> keys;
    for (std::size_t i = 0; i < c.records; ++i) {
      Borehole b{c.key(i), static_cast<double>(i), 0.0, 0.0, std::string(100, 's'), 0.0};
      keys.insert(b.id);
      boreholes.push_back(b);
      records.add(std::move(b));
      const std::size_t bound = 2 * keys.size() + Peer::kMinBatch;
      ASSERT_LE(Peer::held(records), bound) << "after record " << i;
      ASSERT_LE(Peer::slots(records), bound + Peer::kChunk) << "after record " << i;
    }
    records.sort();
    EXPECT_EQ(read_out(records), expected_for(boreholes));
  }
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
  EXPECT_EQ(values.add({.borehole_id = "B1", .log_info = zud::proto::LogInfo{.log_name = "GR"}}), std::nullopt);
  EXPECT_EQ(values.add({.borehole_id = "B2", .values = {{1.0}}, .depth = {2.0}}), expected);

  zud::client::collect_log_summaries summaries;
  EXPECT_EQ(summaries.add({.log_info = zud::proto::LogInfo{}, .min = 1.0, .max = 2.0}), std::nullopt);
  EXPECT_EQ(summaries.add({.min = 1.0, .max = 2.0}), expected);

  auto events = capture->events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& event : events) {
    EXPECT_EQ(event.level, zur_erovur::Level::Error);
    EXPECT_EQ(event.target, "zud_adevoded_client");
    EXPECT_EQ(event.field("error"), expected.message);
  }
}

}  // namespace
