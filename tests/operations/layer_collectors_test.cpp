/*
 * Checks the layer collectors, which turn decoded layer messages into records in arrival order,
 * and the with-path variant, which also keeps a path of points. Data pointers taken before add are
 * compared with the records after finish, which shows that the received strings and vectors are
 * moved in, not copied. A metadata entry holding no value shows how a conversion failure comes
 * back from add as the call's Error.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "zud/client/layer_collectors.hpp"

namespace {

using namespace zud::client;
namespace proto = zud::proto;

// Only the two ids are set; every other field keeps its default.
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
  // 64 characters keep the strings past the small-string buffer, so their heap data pointer
  // survives a move and can be compared.
  auto first = layer(std::string(64, 'b'), "L2");
  first.rendered_lithology = {std::string(64, 'r')};
  const char* id_storage = first.borehole_id.data();
  const std::string* list_storage = first.rendered_lithology.data();
  ASSERT_FALSE(layers.add(std::move(first)));
  ASSERT_FALSE(layers.add(layer("other", "L1")));
  // The same layer twice gives two equal records; nothing is merged.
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
  // A message with no layer still gives a record, equal to a default one.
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
  // A metadata value with nothing set cannot be converted, so this add fails after a good one.
  bad.metadata.push_back(proto::Metadata{"k", proto::MetadataValue{}, {0}});
  EXPECT_EQ(layers.add(std::move(bad)), (Error{ErrorKind::Internal, "Metadata value holds no value"}));
}

}  // namespace
