// The chunk merge's state machine, one table for its three uses.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "zud/client/collectors/boreholes.hpp"
#include "zud/client/collectors/layers.hpp"

namespace zud::client {
namespace {

// One received message, told the same way for every use.
struct Step {
  // Base opens a borehole record; Inner carries a layer of the given borehole; InnerWithoutLayer
  // is an inner chunk without a layer; NoMember leaves the message's chunk unset; Unconvertible is
  // a layer whose metadata cannot be converted.
  enum Kind { Base, Inner, InnerWithoutLayer, NoMember, Unconvertible } kind;
  std::string id;     // the base's or the inner layer's borehole id
  std::string layer;  // the inner layer's id
};
Step base(std::string id) { return {Step::Base, std::move(id), {}}; }
Step inner(std::string id, std::string layer) { return {Step::Inner, std::move(id), std::move(layer)}; }
Step no_layer() { return {Step::InnerWithoutLayer, {}, {}}; }
Step no_member() { return {Step::NoMember, {}, {}}; }
// The layer id "bad" is only a label; the failure comes from the metadata that layer_of adds.
Step unconvertible(std::string id) { return {Step::Unconvertible, std::move(id), "bad"}; }

proto::Layer layer_of(const Step& s) {
  proto::Layer layer;
  layer.borehole_id = s.id;
  layer.layer_id = s.layer;
  // The metadata value is default-constructed and holds nothing, which the merge reports as
  // "Metadata value holds no value".
  if (s.kind == Step::Unconvertible) layer.metadata.push_back(proto::Metadata{"k", proto::MetadataValue{}, {}});
  return layer;
}

proto::LayerWithPath layer_with_path_of(const Step& s) {
  proto::LayerWithPath out;
  // For InnerWithoutLayer the optional layer stays unset; every step still gets a one-point path.
  if (s.kind != Step::InnerWithoutLayer) out.layer = layer_of(s);
  out.path.push_back(proto::Point3{1.0, 2.0, 3.0});
  return out;
}

// Builds the Use's own message type, putting a base in chunk alternative 0 and an inner item in
// alternative 1; a NoMember step returns with the chunk left empty.
template <class Use>
typename Use::Message message(const Step& s) {
  typename Use::Message m;
  if (s.kind == Step::NoMember) return m;
  // In the line-string use the base borehole is wrapped in a BoreholeOnLineString.
  if constexpr (std::is_same_v<Use, OnLineStringChunks>) {
    if (s.kind == Step::Base) {
      proto::BoreholeOnLineString b;
      b.borehole = proto::Borehole{.id = s.id};
      m.chunk.emplace(std::in_place_index<0>, std::move(b));
    } else {
      m.chunk.emplace(std::in_place_index<1>, layer_with_path_of(s));
    }
  } else if constexpr (std::is_same_v<Use, WithLayersChunks>) {
    if (s.kind == Step::Base) {
      m.chunk.emplace(std::in_place_index<0>, proto::Borehole{.id = s.id});
    } else {
      // A plain layer always carries an id: "without layer" is the empty layer.
      m.chunk.emplace(std::in_place_index<1>, layer_of(s));
    }
  } else {
    if (s.kind == Step::Base) {
      m.chunk.emplace(std::in_place_index<0>, proto::Borehole{.id = s.id});
    } else {
      m.chunk.emplace(std::in_place_index<1>, layer_with_path_of(s));
    }
  }
  return m;
}

// "*" stands for a layer with an empty id, which is how an InnerWithoutLayer step shows up in a
// result.
std::string layer_name(const LayerRecord& layer) { return layer.layer_id.empty() ? "*" : layer.layer_id; }
std::string layer_name(const LayerWithPathRecord& item) { return layer_name(item.layer); }

template <class Items>
std::string render(const std::string& id, const Items& items) {
  std::string out = id + "[";
  // Layers are space-separated in their order, for example id A with layers l1 and l2 gives "A[l1
  // l2]".
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? " " : "") + layer_name(items[i]);
  return out + "]";
}
std::string render(const BoreholeOnLineStringWithLayers& r) { return render(r.borehole.id, r.layers); }
std::string render(const BoreholeWithLayers& r) { return render(r.borehole.id, r.layers); }
std::string render(const BoreholeWithLayersWithPath& r) { return render(r.borehole.id, r.layers_with_path); }

// "A[l1 l2] B[]" in result order, or "error: <message>".
template <class Use>
std::string run(const std::vector<Step>& steps) {
  // The merge is fed one message at a time; the first error ends the run, and finish is called
  // only after every add succeeds, consuming the merge.
  merge_chunk_stream<Use> merge;
  for (const auto& s : steps) {
    if (auto error = merge.add(message<Use>(s))) {
      // Every merge error, whether ordering or conversion, is expected to be Internal.
      EXPECT_EQ(error->kind, ErrorKind::Internal);
      return "error: " + error->message;
    }
  }
  auto results = std::move(merge).finish();
  std::string out;
  for (const auto& entry : results) {
    // The with-path use yields id and record pairs from a map, whose key must equal the record's
    // borehole id; the other two uses yield plain records in arrival order.
    if constexpr (std::is_same_v<Use, WithLayersWithPathChunks>) {
      EXPECT_EQ(entry.first, entry.second.borehole.id);
      out += (out.empty() ? "" : " ") + render(entry.second);
    } else {
      out += (out.empty() ? "" : " ") + render(entry);
    }
  }
  return out;
}

const std::string kMissing = "error: Missing base chunk";
const std::string kMismatch = "error: Inner chunk does not match last outer chunk";

struct Row {
  const char* name;
  std::vector<Step> steps;
  std::string on_line_string;  // list
  std::string with_layers;     // list
  // For duplicate bases, the map keeps the later record with only the layers that followed it.
  std::string with_path_map;   // byte-ordered map
};

TEST(merge_chunk_stream, StateMachineForEveryUse) {
  // The no-layer row differs for WithLayersChunks because there the step becomes a plain layer
  // with empty borehole id "", which does not match "A". The byte-order row sorts "" < "B10" <
  // "B9" < "a" < "ab" < "b", since '1' (0x31) is below '9' (0x39) and uppercase letters are below
  // lowercase.
  const std::vector<Row> rows = {
      {"empty stream", {}, "", "", ""},
      {"bases only", {base("A"), base("B")}, "A[] B[]", "A[] B[]", "A[] B[]"},
      {"layers follow their base",
       {base("A"), inner("A", "l1"), inner("A", "l2"), base("B"), inner("B", "l3")},
       "A[l1 l2] B[l3]", "A[l1 l2] B[l3]", "A[l1 l2] B[l3]"},
      {"inner chunk first", {inner("A", "l1"), base("A")}, kMissing, kMissing, kMissing},
      {"inner chunk without layer first", {no_layer(), base("A")}, kMissing, kMissing, kMissing},
      {"inner chunk with empty id first", {inner("", "l1")}, kMissing, kMissing, kMissing},
      {"messages with no member ignored anywhere",
       {no_member(), base("A"), no_member(), inner("A", "l1"), no_member()},
       "A[l1]", "A[l1]", "A[l1]"},
      {"a layer of an earlier borehole after the next base",
       {base("A"), inner("A", "l1"), base("B"), inner("A", "l2")},
       kMismatch, kMismatch, kMismatch},
      {"ids differ in letter case", {base("A"), inner("a", "l1")}, kMismatch, kMismatch, kMismatch},
      {"ids differ by a trailing blank", {base("A"), inner("A ", "l1")}, kMismatch, kMismatch, kMismatch},
      {"inner chunk without layer joins the open record",
       {base("A"), inner("A", "l1"), no_layer()},
       "A[l1 *]", kMismatch, "A[l1 *]"},
      {"empty base id takes layers with empty id",
       {base(""), inner("", "l1"), no_layer()},
       "[l1 *]", "[l1 *]", "[l1 *]"},
      {"empty base id refuses other layers", {base(""), inner("A", "l1")}, kMismatch, kMismatch, kMismatch},
      {"duplicate bases: the list keeps both, the map the later one with only its layers",
       {base("A"), inner("A", "l1"), base("B"), base("A"), inner("A", "l2")},
       "A[l1] B[] A[l2]", "A[l1] B[] A[l2]", "A[l2] B[]"},
      {"map in byte order of ids",
       {base("b"), base("B9"), base("B10"), base("a"), base("ab"), base("")},
       "b[] B9[] B10[] a[] ab[] []", "b[] B9[] B10[] a[] ab[] []", "[] B10[] B9[] a[] ab[] b[]"},
      {"a layer that cannot be converted ends the merge",
       {base("A"), inner("A", "l1"), base("B"), unconvertible("B"), base("C")},
       "error: Metadata value holds no value", "error: Metadata value holds no value",
       "error: Metadata value holds no value"},
  };
  for (const auto& row : rows) {
    // The row's name is attached to any failure inside its three runs.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(run<OnLineStringChunks>(row.steps), row.on_line_string);
    EXPECT_EQ(run<WithLayersChunks>(row.steps), row.with_layers);
    EXPECT_EQ(run<WithLayersWithPathChunks>(row.steps), row.with_path_map);
  }
}

}  // namespace
}  // namespace zud::client
