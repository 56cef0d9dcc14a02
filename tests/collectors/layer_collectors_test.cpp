/*
 * Checks that the layer collectors and the two chunk merges move the decoded messages' strings and
 * vectors into their results instead of copying them, that records keep arrival order with
 * duplicates kept, and that a conversion failure comes back from add as an Internal error. Moves
 * are detected by taking data() pointers before handing a message over and comparing them with the
 * pointers in the result. The merge test also confirms that the map key is the only copy made.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "zud/client/collectors/layers.hpp"

namespace {

using namespace zud::client;
namespace proto = zud::proto;

proto::Layer layer(std::string borehole_id, std::string layer_id) {
  proto::Layer out;
  out.borehole_id = std::move(borehole_id);
  out.layer_id = std::move(layer_id);
  return out;
}

// The records own the received texts and points: nothing is copied on the
// way from the decoded message into the list.
TEST(LayerCollectors, RecordsTakeOverTheMessagesStorageInArrivalOrder) {
  collect_layers layers;
  // 64 characters is longer than any small-string buffer, so the text sits on the heap and its
  // data() pointer survives a move, while a short string would be copied inline.
  auto first = layer(std::string(64, 'b'), "L2");
  first.rendered_lithology = {std::string(64, 'r')};
  const char* id_storage = first.borehole_id.data();
  const std::string* list_storage = first.rendered_lithology.data();
  // add reports success with an empty result, hence ASSERT_FALSE.
  ASSERT_FALSE(layers.add(std::move(first)));
  ASSERT_FALSE(layers.add(layer("other", "L1")));
  // The same layer added twice is kept twice; the list does not drop duplicates.
  ASSERT_FALSE(layers.add(layer("other", "L1")));
  auto got = std::move(layers).finish();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].borehole_id.data(), id_storage);
  EXPECT_EQ(got[0].rendered_lithology.data(), list_storage);
  EXPECT_EQ(got[1].layer_id, "L1");
  EXPECT_EQ(got[1], got[2]);

  collect_layers_with_path with_path;
  proto::LayerWithPath item;
  item.layer = layer("B", std::string(64, 'l'));
  item.path = {{1, 2, 3}, {1, 2, 3}};
  const char* layer_id_storage = item.layer->layer_id.data();
  const proto::Point3* path_storage = item.path.data();
  ASSERT_FALSE(with_path.add(std::move(item)));
  // A message with neither a layer nor a path still gives a record, equal to a default one.
  ASSERT_FALSE(with_path.add(proto::LayerWithPath{}));
  auto got_with_path = std::move(with_path).finish();
  ASSERT_EQ(got_with_path.size(), 2u);
  EXPECT_EQ(got_with_path[0].layer.layer_id.data(), layer_id_storage);
  EXPECT_EQ(got_with_path[0].path.data(), path_storage);
  EXPECT_EQ(got_with_path[1], LayerWithPathRecord{});
}

TEST(LayerCollectors, AConversionFailureIsTheCallsError) {
  collect_layers layers;
  ASSERT_FALSE(layers.add(layer("B", "L1")));
  auto bad = layer("B", "L2");
  bad.metadata.push_back(proto::Metadata{"k", proto::MetadataValue{}, {0}});
  // The error comes from add itself, at the failing message, not from finish.
  EXPECT_EQ(layers.add(std::move(bad)), (Error{ErrorKind::Internal, "Metadata value holds no value"}));
}

// The same through the chunk merges: the base's borehole and the inner
// layers move into the records; only the map key is a copy.
TEST(LayerCollectors, MergedRecordsTakeOverTheMessagesStorage) {
  auto base = [](std::string id, std::string srs) {
    proto::Borehole borehole;
    borehole.id = std::move(id);
    borehole.srs = std::move(srs);
    return borehole;
  };
  // Long enough that the id lives on the heap, so the pointer checks on it are meaningful.
  const std::string id(64, 'B');

  merge_boreholes_with_layers list;
  proto::BoreholeWithLayersChunk opening;
  opening.chunk.emplace(std::in_place_index<0>, base(id, std::string(64, 's')));
  // The pointer is taken while the base is still inside the chunk's variant, before add moves it
  // out.
  const char* srs_storage = std::get<0>(*opening.chunk).srs.data();
  proto::BoreholeWithLayersChunk inner;
  inner.chunk.emplace(std::in_place_index<1>, layer(id, std::string(64, 'l')));
  const char* layer_id_storage = std::get<1>(*inner.chunk).layer_id.data();
  ASSERT_FALSE(list.add(std::move(opening)));
  ASSERT_FALSE(list.add(std::move(inner)));
  auto records = std::move(list).finish();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].borehole.srs.data(), srs_storage);
  ASSERT_EQ(records[0].layers.size(), 1u);
  EXPECT_EQ(records[0].layers[0].layer_id.data(), layer_id_storage);

  merge_boreholes_with_layers_with_path map;
  proto::BoreholeWithLayersWithPathChunk opening_with_path;
  opening_with_path.chunk.emplace(std::in_place_index<0>, base(id, ""));
  const char* id_storage = std::get<0>(*opening_with_path.chunk).id.data();
  proto::LayerWithPath item;
  item.layer = layer(id, "L");
  item.path = {{1, 2, 3}};
  const proto::Point3* path_storage = item.path.data();
  proto::BoreholeWithLayersWithPathChunk inner_with_path;
  inner_with_path.chunk.emplace(std::in_place_index<1>, std::move(item));
  ASSERT_FALSE(map.add(std::move(opening_with_path)));
  ASSERT_FALSE(map.add(std::move(inner_with_path)));
  auto by_id = std::move(map).finish();
  ASSERT_EQ(by_id.size(), 1u);
  // The key is a separate copy of the id, so only the record's own id is compared with the
  // original storage.
  const auto& [key, record] = *by_id.begin();
  EXPECT_EQ(key, id);
  EXPECT_EQ(record.borehole.id.data(), id_storage);
  ASSERT_EQ(record.layers_with_path.size(), 1u);
  EXPECT_EQ(record.layers_with_path[0].path.data(), path_storage);
}

}  // namespace
