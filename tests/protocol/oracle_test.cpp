// Differential tests against libprotobuf, compiled from the service's .proto:
// random records are serialised by libprotobuf and decoded by ours, and our
// request encodings are compared byte for byte with libprotobuf's and parsed
// back by it.
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "zud/proto/decode.hpp"
#include "zud/proto/encode.hpp"
#include "zud/proto/methods.hpp"
#include "zud/proto/wire.hpp"
#include "zud/text/utf8.hpp"
#include "zud_adevoded.pb.h"

namespace zud::proto {
namespace {

namespace pb = ::zud_adevoded;
using google::protobuf::util::MessageDifferencer;

// ---------------------------------------------------------------------------
// Random values (no NaN, no -0.0: both have their own byte-exact tests).

class Gen {
 public:
  // Seeding mt19937_64 with a fixed number makes every drawn sequence, and so every failing round,
  // reproducible from the seed each case passes in.
  explicit Gen(std::uint64_t seed) : rng_(seed) {}

  // This is plain modulo, so n must be nonzero; every call here passes a nonzero constant or max +
  // 1.
  std::uint64_t below(std::uint64_t n) { return rng_() % n; }
  bool coin() { return below(2) == 0; }

  // One string in four is forced empty, and the rest have 0 to 13 code points, so empty strings
  // are frequent. Only Unicode scalar values reach append_utf8.
  std::string text() {
    std::string out;
    const auto n = below(4) == 0 ? 0 : below(14);
    for (std::uint64_t i = 0; i < n; ++i) zud::text::append_utf8(out, code_point());
    return out;
  }
  // Produces up to 39 arbitrary byte values, including NUL and sequences that are not UTF-8, for
  // bytes fields where no text rule applies.
  std::string bytes() {
    std::string out(below(40), '\0');
    for (auto& c : out) c = static_cast<char>(rng_());
    return out;
  }
  // Absent and present are equally likely. A present value may itself be empty, which is how
  // presence of an empty string gets exercised.
  std::optional<std::string> maybe_text() { return coin() ? std::optional<std::string>(text()) : std::nullopt; }
  // Produces zero to three strings, each of which may be empty.
  std::vector<std::string> texts() {
    std::vector<std::string> out(below(4));
    for (auto& s : out) s = text();
    return out;
  }

  // There are six equally likely branches, with random bits taking two of them. The others give
  // exact zero, a multiple of 1/8 between -125000 and 125000 (exact in binary), plus or minus
  // infinity, or a positive subnormal of 1 to 1000 times denorm_min.
  double dbl() {
    switch (below(6)) {
      case 0: return 0.0;
      // rng_() % 2000001 spans 0 to 2000000, and subtracting 1000000 centres it. For example,
      // 1000004 becomes 4 and then 0.5.
      case 1: return static_cast<double>(static_cast<std::int64_t>(rng_() % 2000001) - 1000000) / 8.0;
      case 2: return std::numeric_limits<double>::infinity() * (coin() ? 1 : -1);
      case 3: return std::numeric_limits<double>::denorm_min() * static_cast<double>(below(1000) + 1);
      default:
        // Redraws until the pattern is neither NaN, which would make the record comparison with ==
        // fail even on a correct decode, nor -0.0. Positive 0.0 can still come out here.
        for (;;) {
          const double d = std::bit_cast<double>(rng_());
          if (!std::isnan(d) && !(d == 0.0 && std::signbit(d))) return d;
        }
    }
  }
  // Half absent. A present value can be 0.0, so explicit presence of a zero double is exercised.
  std::optional<double> maybe_dbl() { return coin() ? std::optional<double>(dbl()) : std::nullopt; }

  // Returns zero, a value below 300 that straddles the one-to-two-byte varint boundary at 128, or
  // a full random word shifted right by 0 to 63 bits. The shift makes every varint length from one
  // to ten bytes turn up.
  std::uint64_t u64() {
    switch (below(4)) {
      case 0: return 0;
      case 1: return below(300);
      default: return rng_() >> below(64);
    }
  }
  // Negates half the time, so int64 fields see both signs and large negatives written as ten-byte
  // varints.
  std::int64_t i64() { return static_cast<std::int64_t>(u64()) * (coin() ? 1 : -1); }
  // Keeps the low 32 bits and reads them as signed, so negative int32 values appear; protobuf
  // writes those as sign-extended ten-byte varints.
  std::int32_t i32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(u64())); }

 private:
  // Five buckets: printable ASCII (0x20 to 0x7e), any ASCII including NUL and control characters,
  // the two-byte UTF-8 range 0x80 to 0x7ff, the three-byte range 0x800 to 0xffff, and the
  // four-byte range 0x10000 to 0x10ffff.
  std::uint32_t code_point() {
    switch (below(5)) {
      case 0: return static_cast<std::uint32_t>(0x20 + below(0x5f));
      case 1: return static_cast<std::uint32_t>(below(0x80));
      case 2: return static_cast<std::uint32_t>(0x80 + below(0x780));
      case 3: {
        auto c = static_cast<std::uint32_t>(0x800 + below(0x10000 - 0x800));
        // UTF-16 surrogates D800 to DFFF are not scalar values and cannot be encoded as UTF-8, so
        // they are replaced by U+FFFD.
        return (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
      }
      default: return static_cast<std::uint32_t>(0x10000 + below(0x100000));
    }
  }

  // This is the only state. Each call advances it, so the order of draws inside a generator
  // function fixes which record a seed yields.
  std::mt19937_64 rng_;
};

// ---------------------------------------------------------------------------
// Random records.

template <class T, class F>
std::vector<T> list_of(Gen& g, std::uint64_t max, F make) {
  // The length runs from 0 to max inclusive, so empty lists are generated as well.
  std::vector<T> out(g.below(max + 1));
  for (auto& item : out) item = make(g);
  return out;
}

// Braced initialisers evaluate their elements left to right, so the sequence of draws, and with it
// the record for a given seed, is fixed.
Credentials random_credentials(Gen& g) { return {g.text(), g.texts(), g.maybe_text()}; }
Point2 random_point2(Gen& g) { return {g.dbl(), g.dbl()}; }
// nanos is any int32, not limited to a valid nanosecond range, because only the wire encoding is
// compared.
Timestamp random_timestamp(Gen& g) { return {g.i64(), g.i32()}; }

MetadataValue random_metadata_value(Gen& g, int depth) {
  MetadataValue v;
  // At depth 0 only cases 0 to 7 can be drawn, which removes the link case and ends the recursion.
  // Case 0 leaves no alternative set.
  switch (g.below(depth > 0 ? 9 : 8)) {
    case 0: break;
    case 1: v.value.emplace(std::in_place_index<MetadataValue::kInteger>, g.i64()); break;
    case 2: v.value.emplace(std::in_place_index<MetadataValue::kFloat>, g.dbl()); break;
    case 3: v.value.emplace(std::in_place_index<MetadataValue::kBool>, g.coin()); break;
    case 4: v.value.emplace(std::in_place_index<MetadataValue::kLiteralString>, g.text()); break;
    case 5: v.value.emplace(std::in_place_index<MetadataValue::kTranslatableString>, g.text()); break;
    case 6: v.value.emplace(std::in_place_index<MetadataValue::kTimestamp>, random_timestamp(g)); break;
    case 7: v.value.emplace(std::in_place_index<MetadataValue::kDate>, random_timestamp(g)); break;
    default: {
      Link link;
      link.href = g.text();
      // Half of the links get a label built one level shallower. A value started at depth 3 can
      // therefore hold links nested three deep, and the innermost label cannot be a link.
      if (g.coin()) link.label = std::make_unique<MetadataValue>(random_metadata_value(g, depth - 1));
      v.value.emplace(std::in_place_index<MetadataValue::kLink>, std::move(link));
    }
  }
  return v;
}

Metadata random_metadata(Gen& g) {
  Metadata m;
  m.key = g.text();
  // One metadata item in four has no value at all, so the value submessage is absent.
  if (g.below(4) != 0) m.value = random_metadata_value(g, 3);
  // Positions are mostly 0, 1 or 2, with one in three drawn from the full int32 range including
  // negatives.
  m.positions = list_of<std::int32_t>(g, 4, [](Gen& x) { return x.below(3) == 0 ? x.i32() : static_cast<std::int32_t>(x.below(3)); });
  return m;
}

// The draw order is id, northing, easting, elevation, srs, total_length, which is the same order
// to_pb copies them in.
Borehole random_borehole(Gen& g) { return {g.text(), g.dbl(), g.dbl(), g.dbl(), g.text(), g.dbl()}; }

Layer random_layer(Gen& g) {
  Layer l;
  l.borehole_id = g.text();
  l.layer_id = g.text();
  l.depth_from = g.dbl();
  l.depth_to = g.dbl();
  // The vertical depths are optional doubles, so absent, present-zero and present-nonzero all
  // occur.
  l.vertical_depth_from = g.maybe_dbl();
  l.vertical_depth_to = g.maybe_dbl();
  // The stratigraphy submessage is present half the time; when present, its key and colour may
  // both be empty strings.
  if (g.coin()) l.stratigraphy = Stratigraphy{.key = g.text(), .color = g.text()};
  l.lithology = list_of<Lithology>(g, 3, [](Gen& x) {
    return Lithology{x.i32(), x.text(), list_of<Metadata>(x, 2, random_metadata)};
  });
  l.rendered_lithology = g.texts();
  l.metadata = list_of<Metadata>(g, 3, random_metadata);
  l.main_lithology_components = g.texts();
  return l;
}

LayerWithPath random_layer_with_path(Gen& g) {
  LayerWithPath l;
  // One record in four carries no layer, leaving that submessage absent while the path may still
  // have points.
  if (g.below(4) != 0) l.layer = random_layer(g);
  l.path = list_of<Point3>(g, 4, [](Gen& x) { return Point3{x.dbl(), x.dbl(), x.dbl()}; });
  return l;
}

LogInfo random_log_info(Gen& g) { return {g.text(), g.text(), g.maybe_text()}; }

template <class V, class F>
std::map<std::string, V> map_of(Gen& g, F make) {
  std::map<std::string, V> out;
  // Random keys can repeat, and insert_or_assign keeps the last value. A map may therefore end up
  // with fewer than the n entries drawn, and an empty key is possible.
  for (auto n = g.below(4); n > 0; --n) out.insert_or_assign(g.text(), make(g));
  return out;
}

MissingLasExport random_missing(Gen& g) { return {g.text(), g.text(), g.coin()}; }

// ---------------------------------------------------------------------------
// Our records as libprotobuf messages.

void to_pb(const Credentials& c, pb::Credentials& out) {
  // Each to_pb overload copies one of our records into the message generated from the .proto.
  // std::optional members are set only when engaged, so presence on our side becomes presence on
  // libprotobuf's side.
  out.set_kiv_user(c.kiv_user);
  for (const auto& s : c.kiv_groups) out.add_kiv_groups(s);
  // web_user is set whenever present, even when it is empty, so libprotobuf serialises a present
  // empty string.
  if (c.web_user) out.set_web_user(*c.web_user);
}
void to_pb(const Point2& p, pb::Point2& out) {
  out.set_x(p.x);
  out.set_y(p.y);
}
void to_pb(const Timestamp& t, google::protobuf::Timestamp& out) {
  out.set_seconds(t.seconds);
  out.set_nanos(t.nanos);
}

void to_pb(const MetadataValue& v, pb::MetadataValue& out) {
  // A value with no alternative set leaves every oneof member clear, giving an empty message on
  // the wire.
  if (!v.value) return;
  switch (v.value->index()) {
    case MetadataValue::kInteger: out.set_integer(std::get<MetadataValue::kInteger>(*v.value)); break;
    case MetadataValue::kFloat: out.set_float_(std::get<MetadataValue::kFloat>(*v.value)); break;
    case MetadataValue::kBool: out.set_bool_(std::get<MetadataValue::kBool>(*v.value)); break;
    case MetadataValue::kLiteralString:
      out.set_literal_string(std::get<MetadataValue::kLiteralString>(*v.value));
      break;
    case MetadataValue::kTranslatableString:
      out.set_translatable_string(std::get<MetadataValue::kTranslatableString>(*v.value));
      break;
    case MetadataValue::kTimestamp:
      // Timestamp and date both map to google.protobuf.Timestamp and differ only in which oneof
      // member holds them.
      to_pb(std::get<MetadataValue::kTimestamp>(*v.value), *out.mutable_timestamp());
      break;
    case MetadataValue::kDate: to_pb(std::get<MetadataValue::kDate>(*v.value), *out.mutable_date()); break;
    case MetadataValue::kLink: {
      const Link& link = std::get<MetadataValue::kLink>(*v.value);
      auto* l = out.mutable_link();
      l->set_href(link.href);
      // The recursion into the label mirrors the nesting in random_metadata_value. An unset label
      // pointer leaves the label submessage absent.
      if (link.label) to_pb(*link.label, *l->mutable_label());
      break;
    }
  }
}

void to_pb(const Metadata& m, pb::Metadata& out) {
  out.set_key(m.key);
  if (m.value) to_pb(*m.value, *out.mutable_value());
  // Positions are copied in order, including zeros, which stay as list entries rather than being
  // dropped.
  for (auto p : m.positions) out.add_positions(p);
}

void to_pb(const Borehole& b, pb::Borehole& out) {
  out.set_id(b.id);
  out.set_northing(b.northing);
  out.set_easting(b.easting);
  out.set_elevation(b.elevation);
  out.set_srs(b.srs);
  out.set_total_length(b.total_length);
}

void to_pb(const Layer& l, pb::Layer& out) {
  out.set_borehole_id(l.borehole_id);
  out.set_layer_id(l.layer_id);
  out.set_depth_from(l.depth_from);
  out.set_depth_to(l.depth_to);
  if (l.vertical_depth_from) out.set_vertical_depth_from(*l.vertical_depth_from);
  if (l.vertical_depth_to) out.set_vertical_depth_to(*l.vertical_depth_to);
  if (l.stratigraphy) {
    out.mutable_stratigraphy()->set_key(l.stratigraphy->key);
    out.mutable_stratigraphy()->set_color(l.stratigraphy->color);
  }
  for (const auto& lith : l.lithology) {
    // Each lithology entry becomes its own submessage, and its metadata goes through the Metadata
    // overload.
    auto* x = out.add_lithology();
    x->set_litho_rank(lith.litho_rank);
    x->set_key(lith.key);
    for (const auto& m : lith.metadata) to_pb(m, *x->add_metadata());
  }
  for (const auto& s : l.rendered_lithology) out.add_rendered_lithology(s);
  for (const auto& m : l.metadata) to_pb(m, *out.add_metadata());
  for (const auto& s : l.main_lithology_components) out.add_main_lithology_components(s);
}

void to_pb(const LayerWithPath& l, pb::LayerWithPath& out) {
  // The layer submessage is created only when the optional layer is set, so the absent case stays
  // absent.
  if (l.layer) to_pb(*l.layer, *out.mutable_layer());
  for (const auto& p : l.path) {
    auto* x = out.add_path();
    x->set_x(p.x);
    x->set_y(p.y);
    x->set_z(p.z);
  }
}

void to_pb(const LogInfo& l, pb::LogInfo& out) {
  out.set_log_name(l.log_name);
  out.set_log_description(l.log_description);
  if (l.log_unit) out.set_log_unit(*l.log_unit);
}

void to_pb(const MissingLasExport& m, pb::MissingLasExport& out) {
  out.set_borehole_id(m.borehole_id);
  out.set_log(m.log);
  out.set_not_all_original_rights(m.not_all_original_rights);
}

void copy_map(const std::map<std::string, std::string>& in, google::protobuf::Map<std::string, std::string>& out) {
  // Fills through operator[], which creates each key. The std::map input has unique keys, so no
  // entry overwrites another.
  for (const auto& [k, v] : in) out[k] = v;
}

// ---------------------------------------------------------------------------
// One case per top-level response message: a random record, its libprotobuf
// form, and our decoder.

template <class Ours, class Pb>
struct ResponseCase {
  // These are plain function pointers. Free functions, captureless lambdas and the overloaded
  // to_pb all convert to them, and the pointer's parameter types pick the to_pb overload.
  Ours (*make)(Gen&);
  void (*convert)(const Ours&, Pb&);
  // Decoded<Ours> is read by index below: index 0 holds the record and index 1 holds an error with
  // status_message().
  Decoded<Ours> (*decode)(Bytes);
};

template <class Ours, class Pb>
void check_response(const ResponseCase<Ours, Pb>& c, std::uint64_t seed, int rounds) {
  // Each case draws from its own seed, so changing rounds or draws in one case does not shift the
  // values another case sees.
  Gen g(seed);
  for (int i = 0; i < rounds; ++i) {
    const Ours a = c.make(g);
    // A second, independent record supplies the body that is appended after the first.
    const Ours b = c.make(g);
    Pb pa, pb_b;
    c.convert(a, pa);
    c.convert(b, pb_b);
    const std::string bytes_a = pa.SerializeAsString();
    const std::string bytes_b = pb_b.SerializeAsString();

    // libprotobuf's bytes decode to the same record.
    auto decoded = c.decode(as_bytes(bytes_a));
    // A decode failure stops this case and prints the decoder's message with the round number,
    // which can be replayed from the seed.
    ASSERT_EQ(decoded.index(), 0u) << std::get<1>(decoded).status_message() << " round " << i;
    // Compares records with ==, which works because Gen never yields NaN.
    ASSERT_TRUE(std::get<0>(decoded) == a) << Pb::descriptor()->name() << " round " << i;

    // Two bodies one after the other: merged as libprotobuf merges them.
    Pb merged;
    // Concatenated serialisations parse as a merge. Later scalars replace earlier ones, repeated
    // fields and packed lists append, submessages merge recursively, and a later oneof member
    // replaces an earlier one.
    ASSERT_TRUE(merged.ParseFromString(bytes_a + bytes_b));
    auto ours_merged = c.decode(as_bytes(bytes_a + bytes_b));
    ASSERT_EQ(ours_merged.index(), 0u) << std::get<1>(ours_merged).status_message();
    Pb back;
    // The merged record has no counterpart on our side, so our decode result is converted back and
    // compared with libprotobuf's merge by MessageDifferencer. Both debug strings are printed on
    // failure.
    c.convert(std::get<0>(ours_merged), back);
    ASSERT_TRUE(MessageDifferencer::Equals(back, merged))
        << Pb::descriptor()->name() << " merge round " << i << "\nours: " << back.ShortDebugString()
        << "\nlibprotobuf: " << merged.ShortDebugString();
  }
}

// Number of rounds for each response message case and for each request method.
constexpr int kRounds = 300;

TEST(Oracle, ResponsesDecodeToTheRecordsLibprotobufSerialised) {
  // Response cases use seeds 1 to 21, one per top-level message, so each stream is independent and
  // repeatable.
  check_response(ResponseCase<Borehole, pb::Borehole>{random_borehole, to_pb, decode_borehole}, 1, kRounds);
  check_response(ResponseCase<BoreholeId, pb::BoreholeId>{
                     [](Gen& g) { return BoreholeId{g.text()}; },
                     [](const BoreholeId& m, pb::BoreholeId& o) { o.set_borehole_id(m.borehole_id); },
                     decode_borehole_id},
                 2, kRounds);
  check_response(ResponseCase<BoreholeCountResponse, pb::BoreholeCountResponse>{
                     [](Gen& g) { return BoreholeCountResponse{g.u64()}; },
                     [](const BoreholeCountResponse& m, pb::BoreholeCountResponse& o) { o.set_count(m.count); },
                     decode_borehole_count_response},
                 3, kRounds);
  check_response(
      ResponseCase<BoreholeOnLineStringChunk, pb::BoreholeOnLineStringChunk>{
          [](Gen& g) {
            BoreholeOnLineStringChunk c;
            // Three shapes: no oneof member set, the borehole-on-line-string member, or the
            // layer-with-path member.
            switch (g.below(3)) {
              case 0: break;
              case 1: {
                BoreholeOnLineString b;
                // borehole and projected_location are submessages that are each absent half the
                // time, independently of each other.
                if (g.coin()) b.borehole = random_borehole(g);
                if (g.coin()) b.projected_location = random_point2(g);
                b.distance_on_segment = g.dbl();
                b.distance_from_segment = g.dbl();
                // segment takes any uint64, including values above the int64 range.
                b.segment = g.u64();
                c.chunk.emplace(std::in_place_index<0>, std::move(b));
                break;
              }
              default: c.chunk.emplace(std::in_place_index<1>, random_layer_with_path(g));
            }
            return c;
          },
          [](const BoreholeOnLineStringChunk& m, pb::BoreholeOnLineStringChunk& o) {
            // An empty chunk sets nothing, so libprotobuf serialises it to zero bytes and our
            // decoder must accept an empty body.
            if (!m.chunk) return;
            // Index 0 of our variant corresponds to borehole_on_line_string and index 1 to
            // layer_with_path, the same indices the generator emplaces.
            if (m.chunk->index() == 0) {
              const auto& b = std::get<0>(*m.chunk);
              auto* x = o.mutable_borehole_on_line_string();
              if (b.borehole) to_pb(*b.borehole, *x->mutable_borehole());
              if (b.projected_location) to_pb(*b.projected_location, *x->mutable_projected_location());
              x->set_distance_on_segment(b.distance_on_segment);
              x->set_distance_from_segment(b.distance_from_segment);
              x->set_segment(b.segment);
            } else {
              to_pb(std::get<1>(*m.chunk), *o.mutable_layer_with_path());
            }
          },
          decode_borehole_on_line_string_chunk},
      4, kRounds);
  check_response(ResponseCase<Layer, pb::Layer>{random_layer, to_pb, decode_layer}, 5, kRounds);
  check_response(ResponseCase<LayerWithPath, pb::LayerWithPath>{random_layer_with_path, to_pb, decode_layer_with_path},
                 6, kRounds);
  check_response(ResponseCase<BoreholeWithLayersChunk, pb::BoreholeWithLayersChunk>{
                     [](Gen& g) {
                       BoreholeWithLayersChunk c;
                       // The shapes are no member set, a borehole, or a layer. In the merge round,
                       // two different members make the later one win.
                       switch (g.below(3)) {
                         case 0: break;
                         case 1: c.chunk.emplace(std::in_place_index<0>, random_borehole(g)); break;
                         default: c.chunk.emplace(std::in_place_index<1>, random_layer(g));
                       }
                       return c;
                     },
                     [](const BoreholeWithLayersChunk& m, pb::BoreholeWithLayersChunk& o) {
                       if (!m.chunk) return;
                       // Index 0 is the borehole member and index 1 is the layer member, matching
                       // the emplace calls above.
                       if (m.chunk->index() == 0) to_pb(std::get<0>(*m.chunk), *o.mutable_borehole());
                       else to_pb(std::get<1>(*m.chunk), *o.mutable_layer());
                     },
                     decode_borehole_with_layers_chunk},
                 7, kRounds);
  check_response(ResponseCase<BoreholeWithLayersWithPathChunk, pb::BoreholeWithLayersWithPathChunk>{
                     [](Gen& g) {
                       BoreholeWithLayersWithPathChunk c;
                       // Same three shapes as the previous chunk, except that the second member is
                       // a layer with its path.
                       switch (g.below(3)) {
                         case 0: break;
                         case 1: c.chunk.emplace(std::in_place_index<0>, random_borehole(g)); break;
                         default: c.chunk.emplace(std::in_place_index<1>, random_layer_with_path(g));
                       }
                       return c;
                     },
                     [](const BoreholeWithLayersWithPathChunk& m, pb::BoreholeWithLayersWithPathChunk& o) {
                       if (!m.chunk) return;
                       if (m.chunk->index() == 0) to_pb(std::get<0>(*m.chunk), *o.mutable_borehole());
                       else to_pb(std::get<1>(*m.chunk), *o.mutable_layer_with_path());
                     },
                     decode_borehole_with_layers_with_path_chunk},
                 8, kRounds);
  check_response(ResponseCase<BoreholeMetadata, pb::BoreholeMetadata>{
                     [](Gen& g) { return BoreholeMetadata{g.text(), list_of<Metadata>(g, 5, random_metadata)}; },
                     [](const BoreholeMetadata& m, pb::BoreholeMetadata& o) {
                       o.set_borehole_id(m.borehole_id);
                       for (const auto& x : m.metadata) to_pb(x, *o.add_metadata());
                     },
                     decode_borehole_metadata},
                 9, kRounds);
  check_response(ResponseCase<LogInfoForBorehole, pb::LogInfoForBorehole>{
                     [](Gen& g) {
                       LogInfoForBorehole l;
                       l.borehole_id = g.text();
                       l.log_info = list_of<LogInfo>(g, 3, random_log_info);
                       // ParameterInfo and WellInfo are message values in string-keyed maps, each
                       // with an optional unit.
                       l.parameter_info = map_of<ParameterInfo>(
                           g, [](Gen& x) { return ParameterInfo{x.text(), x.maybe_text(), x.text()}; });
                       l.well_info =
                           map_of<WellInfo>(g, [](Gen& x) { return WellInfo{x.text(), x.maybe_text(), x.text()}; });
                       l.other = g.maybe_text();
                       return l;
                     },
                     [](const LogInfoForBorehole& m, pb::LogInfoForBorehole& o) {
                       o.set_borehole_id(m.borehole_id);
                       for (const auto& x : m.log_info) to_pb(x, *o.add_log_info());
                       for (const auto& [k, v] : m.parameter_info) {
                         // operator[] on the protobuf map creates the entry, which is then filled
                         // in place.
                         auto& p = (*o.mutable_parameter_info())[k];
                         p.set_description(v.description);
                         if (v.unit) p.set_unit(*v.unit);
                         p.set_value(v.value);
                       }
                       for (const auto& [k, v] : m.well_info) {
                         auto& p = (*o.mutable_well_info())[k];
                         p.set_description(v.description);
                         if (v.unit) p.set_unit(*v.unit);
                         p.set_data(v.data);
                       }
                       if (m.other) o.set_other(*m.other);
                     },
                     decode_log_info_for_borehole},
                 10, kRounds);
  check_response(ResponseCase<LogValuesForBorehole, pb::LogValuesForBorehole>{
                     [](Gen& g) {
                       LogValuesForBorehole l;
                       l.borehole_id = g.text();
                       if (g.coin()) l.log_info = random_log_info(g);
                       // Each value is a wrapper whose absent double leaves an empty element. That
                       // element still occupies its place in the list.
                       l.values = list_of<OptionalValue>(g, 6, [](Gen& x) { return OptionalValue{x.maybe_dbl()}; });
                       // depth is a repeated double of up to eight entries; in the merge round,
                       // the two lists are appended.
                       l.depth = list_of<double>(g, 8, [](Gen& x) { return x.dbl(); });
                       return l;
                     },
                     [](const LogValuesForBorehole& m, pb::LogValuesForBorehole& o) {
                       o.set_borehole_id(m.borehole_id);
                       if (m.log_info) to_pb(*m.log_info, *o.mutable_log_info());
                       for (const auto& v : m.values) {
                         auto* x = o.add_values();
                         if (v.value) x->set_value(*v.value);
                       }
                       for (double d : m.depth) o.add_depth(d);
                     },
                     decode_log_values_for_borehole},
                 11, kRounds);
  check_response(ResponseCase<LogSummary, pb::LogSummary>{
                     [](Gen& g) {
                       LogSummary s;
                       if (g.coin()) s.log_info = random_log_info(g);
                       // min and max have explicit presence, so a present 0.0 must decode as
                       // present, not as absent.
                       s.min = g.maybe_dbl();
                       s.max = g.maybe_dbl();
                       return s;
                     },
                     [](const LogSummary& m, pb::LogSummary& o) {
                       if (m.log_info) to_pb(*m.log_info, *o.mutable_log_info());
                       if (m.min) o.set_min(*m.min);
                       if (m.max) o.set_max(*m.max);
                     },
                     decode_log_summary},
                 12, kRounds);
  check_response(ResponseCase<StratigraphyData, pb::StratigraphyData>{
                     [](Gen& g) { return StratigraphyData{g.text(), g.maybe_text(), g.maybe_text()}; },
                     [](const StratigraphyData& m, pb::StratigraphyData& o) {
                       o.set_key(m.key);
                       if (m.long_name) o.set_long_name(*m.long_name);
                       if (m.short_name) o.set_short_name(*m.short_name);
                     },
                     decode_stratigraphy_data},
                 13, kRounds);
  check_response(ResponseCase<LithologyData, pb::LithologyData>{
                     [](Gen& g) { return LithologyData{g.text(), g.maybe_text(), g.maybe_text()}; },
                     [](const LithologyData& m, pb::LithologyData& o) {
                       o.set_key(m.key);
                       if (m.long_name) o.set_long_name(*m.long_name);
                       if (m.short_name) o.set_short_name(*m.short_name);
                     },
                     decode_lithology_data},
                 14, kRounds);
  check_response(ResponseCase<LithologyTexture, pb::LithologyTexture>{
                     [](Gen& g) { return LithologyTexture{g.text(), g.maybe_text(), g.maybe_text()}; },
                     [](const LithologyTexture& m, pb::LithologyTexture& o) {
                       o.set_key(m.key);
                       if (m.content) o.set_content(*m.content);
                       if (m.color) o.set_color(*m.color);
                     },
                     decode_lithology_texture},
                 15, kRounds);
  check_response(ResponseCase<GetSupportedLanguagesResponse, pb::GetSupportedLanguagesResponse>{
                     [](Gen& g) { return GetSupportedLanguagesResponse{g.texts()}; },
                     [](const GetSupportedLanguagesResponse& m, pb::GetSupportedLanguagesResponse& o) {
                       // Languages are a repeated string list that can hold empty entries, and
                       // these must not be dropped.
                       for (const auto& s : m.language) o.add_language(s);
                     },
                     decode_get_supported_languages_response},
                 16, kRounds);
  check_response(ResponseCase<BoreholeTranslation, pb::BoreholeTranslation>{
                     [](Gen& g) {
                       // The translation map draws its keys and values from text(), so empty keys
                       // and empty values both occur.
                       return BoreholeTranslation{g.text(), g.maybe_text(), g.maybe_text(),
                                                  map_of<std::string>(g, [](Gen& x) { return x.text(); })};
                     },
                     [](const BoreholeTranslation& m, pb::BoreholeTranslation& o) {
                       o.set_borehole_id(m.borehole_id);
                       if (m.long_name) o.set_long_name(*m.long_name);
                       if (m.short_name) o.set_short_name(*m.short_name);
                       copy_map(m.metadata_translation, *o.mutable_metadata_translation());
                     },
                     decode_borehole_translation},
                 17, kRounds);
  check_response(ResponseCase<LayerTranslation, pb::LayerTranslation>{
                     [](Gen& g) {
                       LayerTranslation t;
                       t.layer_id = g.text();
                       // Lithology translations nest a string map inside a repeated message, each
                       // with an int32 rank that can be negative.
                       t.lithology_translations = list_of<LayerLithologyTranslation>(g, 3, [](Gen& x) {
                         return LayerLithologyTranslation{x.i32(), x.maybe_text(),
                                                          map_of<std::string>(x, [](Gen& y) { return y.text(); })};
                       });
                       t.metadata_translation = map_of<std::string>(g, [](Gen& x) { return x.text(); });
                       return t;
                     },
                     [](const LayerTranslation& m, pb::LayerTranslation& o) {
                       o.set_layer_id(m.layer_id);
                       for (const auto& l : m.lithology_translations) {
                         auto* x = o.add_lithology_translations();
                         x->set_litho_rank(l.litho_rank);
                         if (l.percentage_text) x->set_percentage_text(*l.percentage_text);
                         copy_map(l.metadata_translation, *x->mutable_metadata_translation());
                       }
                       copy_map(m.metadata_translation, *o.mutable_metadata_translation());
                     },
                     decode_layer_translation},
                 18, kRounds);
  check_response(ResponseCase<ExportCsvResponseChunk, pb::ExportCsvResponseChunk>{
                     [](Gen& g) {
                       ExportCsvResponseChunk c;
                       switch (g.below(3)) {
                         case 0: break;
                         case 1:
                           c.chunk.emplace(std::in_place_index<0>,
                                           ExportedBoreholeCsvMetadata{g.text(), g.text(), g.maybe_text(),
                                                                       g.maybe_text()});
                           break;
                         // Arbitrary bytes for the data member, which carries no text rule.
                         default: c.chunk.emplace(std::in_place_index<1>, g.bytes());
                       }
                       return c;
                     },
                     [](const ExportCsvResponseChunk& m, pb::ExportCsvResponseChunk& o) {
                       if (!m.chunk) return;
                       // Index 1 is the raw data member; index 0, the metadata, is handled after
                       // the early return.
                       if (m.chunk->index() == 1) {
                         o.set_data(std::get<1>(*m.chunk));
                         return;
                       }
                       const auto& x = std::get<0>(*m.chunk);
                       auto* y = o.mutable_metadata();
                       y->set_borehole_id(x.borehole_id);
                       y->set_basic_data_path_in_zip(x.basic_data_path_in_zip);
                       if (x.layer_path_in_zip) y->set_layer_path_in_zip(*x.layer_path_in_zip);
                       if (x.directional_path_in_zip) y->set_directional_path_in_zip(*x.directional_path_in_zip);
                     },
                     decode_export_csv_response_chunk},
                 19, kRounds);
  check_response(ResponseCase<ExportLasResponseChunk, pb::ExportLasResponseChunk>{
                     [](Gen& g) {
                       ExportLasResponseChunk c;
                       // Four shapes: none, LAS metadata, a missing-export notice, or a data
                       // block.
                       switch (g.below(4)) {
                         case 0: break;
                         case 1:
                           c.chunk.emplace(std::in_place_index<0>,
                                           ExportedBoreholeLasMetadata{g.text(), g.text(), g.coin(), g.coin(),
                                                                       g.coin(), g.texts()});
                           break;
                         case 2: c.chunk.emplace(std::in_place_index<1>, random_missing(g)); break;
                         default: c.chunk.emplace(std::in_place_index<2>, g.bytes());
                       }
                       return c;
                     },
                     [](const ExportLasResponseChunk& m, pb::ExportLasResponseChunk& o) {
                       if (!m.chunk) return;
                       switch (m.chunk->index()) {
                         case 0: {
                           const auto& x = std::get<0>(*m.chunk);
                           auto* y = o.mutable_metadata();
                           y->set_borehole_id(x.borehole_id);
                           y->set_path_in_zip(x.path_in_zip);
                           y->set_is_original(x.is_original);
                           y->set_includes_strat(x.includes_strat);
                           y->set_includes_litho(x.includes_litho);
                           for (const auto& s : x.included_logs) y->add_included_logs(s);
                           break;
                         }
                         case 1: to_pb(std::get<1>(*m.chunk), *o.mutable_missing_las_export()); break;
                         // Index 2 is the data member, which carries the raw bytes drawn by
                         // g.bytes().
                         default: o.set_data(std::get<2>(*m.chunk));
                       }
                     },
                     decode_export_las_response_chunk},
                 20, kRounds);
  check_response(ResponseCase<ExportAllResponseChunk, pb::ExportAllResponseChunk>{
                     [](Gen& g) {
                       ExportAllResponseChunk c;
                       switch (g.below(4)) {
                         case 0: break;
                         case 1: {
                           ExportAllMetadata m;
                           m.borehole_id = g.text();
                           // Each LAS entry holds a path, an original flag and a list of included
                           // logs, and up to three entries appear per metadata chunk.
                           m.las_metadata = list_of<ExportLasMetadata>(g, 3, [](Gen& x) {
                             return ExportLasMetadata{x.text(), x.coin(), x.texts()};
                           });
                           m.basic_data_path_in_zip = g.text();
                           m.layer_path_in_zip = g.maybe_text();
                           m.directional_path_in_zip = g.maybe_text();
                           c.chunk.emplace(std::in_place_index<0>, std::move(m));
                           break;
                         }
                         case 2: c.chunk.emplace(std::in_place_index<1>, random_missing(g)); break;
                         default: c.chunk.emplace(std::in_place_index<2>, g.bytes());
                       }
                       return c;
                     },
                     [](const ExportAllResponseChunk& m, pb::ExportAllResponseChunk& o) {
                       if (!m.chunk) return;
                       switch (m.chunk->index()) {
                         case 0: {
                           const auto& x = std::get<0>(*m.chunk);
                           auto* y = o.mutable_metadata();
                           y->set_borehole_id(x.borehole_id);
                           for (const auto& l : x.las_metadata) {
                             auto* z = y->add_las_metadata();
                             z->set_path_in_zip(l.path_in_zip);
                             z->set_is_original(l.is_original);
                             // included_logs is appended per entry, so an empty string among them
                             // still produces its own element.
                             for (const auto& s : l.included_logs) z->add_included_logs(s);
                           }
                           y->set_basic_data_path_in_zip(x.basic_data_path_in_zip);
                           // The layer and directional paths are set only when present, matching
                           // the optionals in our record.
                           if (x.layer_path_in_zip) y->set_layer_path_in_zip(*x.layer_path_in_zip);
                           if (x.directional_path_in_zip) y->set_directional_path_in_zip(*x.directional_path_in_zip);
                           break;
                         }
                         case 1: to_pb(std::get<1>(*m.chunk), *o.mutable_missing_las_export()); break;
                         default: o.set_data(std::get<2>(*m.chunk));
                       }
                     },
                     decode_export_all_response_chunk},
                 21, kRounds);
}

// A metadata value sent as two occurrences (in the item's value field, and in a
// link's label inside it): merged member by member as libprotobuf merges.
TEST(Oracle, RepeatedValueOccurrencesMergeAsLibprotobufMerges) {
  // Uses 3000 rounds at depth 2. Both values pick the link member in about one round in 81, so
  // that case still occurs dozens of times.
  Gen g(77);
  for (int i = 0; i < 3000; ++i) {
    pb::MetadataValue a, b;
    // Each value is serialised on its own, giving two independent encodings of the same field.
    to_pb(random_metadata_value(g, 2), a);
    to_pb(random_metadata_value(g, 2), b);
    std::string item;
    // Field 2 of the metadata item is its value; writing it twice makes a parser merge b into a.
    wire::put_length_delimited(item, 2, a.SerializeAsString());
    wire::put_length_delimited(item, 2, b.SerializeAsString());
    std::string body;
    // The item is then wrapped as field 2 of the outer message, forming a single metadata entry;
    // no borehole id is written.
    wire::put_length_delimited(body, 2, item);

    pb::BoreholeMetadata expected;
    ASSERT_TRUE(expected.ParseFromString(body));
    auto ours = decode_borehole_metadata(as_bytes(body));
    ASSERT_EQ(ours.index(), 0u) << std::get<1>(ours).status_message();
    pb::BoreholeMetadata back;
    // Only metadata is copied back because the body carries nothing else. With no key written,
    // each item's key stays empty on both sides.
    for (const auto& m : std::get<0>(ours).metadata) to_pb(m, *back.add_metadata());
    ASSERT_TRUE(MessageDifferencer::Equals(back, expected))
        << "round " << i << "\nours: " << back.ShortDebugString() << "\nlibprotobuf: " << expected.ShortDebugString();
  }
}

// ---------------------------------------------------------------------------
// Requests: our bytes equal libprotobuf's, and parse back to the same message.

template <class Method>
void check_request(typename Method::Request (*make)(Gen&),
                   void (*convert)(const typename Method::Request&, typename Method::PbRequest&), std::uint64_t seed) {
  // Same reproducible-seed scheme as the response checks, with seeds 101 to 118 for requests.
  Gen g(seed);
  for (int i = 0; i < kRounds; ++i) {
    const auto request = make(g);
    std::string ours;
    Method::encode(request, ours);
    // encoded_size must match the bytes actually written, as in the byte-exact tests.
    ASSERT_EQ(ours.size(), Method::encoded_size(request));
    typename Method::PbRequest expected;
    convert(request, expected);
    // Byte equality needs the same field order and the same omission of defaults as libprotobuf,
    // which writes fields in field-number order.
    ASSERT_EQ(ours, expected.SerializeAsString()) << Method::name << " round " << i;
    typename Method::PbRequest parsed;
    // libprotobuf must parse our bytes back into a message equal to the one it built from the same
    // record.
    ASSERT_TRUE(parsed.ParseFromString(ours));
    ASSERT_TRUE(MessageDifferencer::Equals(parsed, expected)) << Method::name;
  }
}

// Adds the libprotobuf request type to a method descriptor by inheritance. check_request reads
// Request, encode, encoded_size and name from the method and PbRequest from here.
template <class M, class P>
struct WithPb : M {
  using PbRequest = P;
};

TEST(Oracle, RequestsEncodeAsLibprotobufDoes) {
  using namespace methods;
  // The make lambda must return Method::Request and convert must take it; otherwise these
  // captureless lambdas do not convert to check_request's function pointers and the build fails.
  check_request<WithPb<ListBoreholes, pb::ListBoreholesRequest>>(
      [](Gen& g) { return ListBoreholesRequest{g.text(), random_credentials(g)}; },
      [](const ListBoreholesRequest& r, pb::ListBoreholesRequest& o) {
        o.set_srs(r.srs);
        // Credentials are always converted, so an all-empty credentials record still yields a
        // present submessage, as in the byte-exact tests.
        to_pb(r.credentials, *o.mutable_credentials());
      },
      101);
  check_request<WithPb<ListLayers, pb::ListLayersRequest>>(
      [](Gen& g) { return ListLayersRequest{g.text(), random_credentials(g)}; },
      [](const ListLayersRequest& r, pb::ListLayersRequest& o) {
        o.set_id(r.id);
        to_pb(r.credentials, *o.mutable_credentials());
      },
      102);
  check_request<WithPb<ListBoreholesByFilter, pb::ListBoreholesByFilterRequest>>(
      [](Gen& g) { return ListBoreholesByFilterRequest{g.text(), random_credentials(g)}; },
      [](const ListBoreholesByFilterRequest& r, pb::ListBoreholesByFilterRequest& o) {
        o.set_filters(r.filters);
        to_pb(r.credentials, *o.mutable_credentials());
      },
      103);
  check_request<WithPb<GetBoreholeCount, pb::GetBoreholeCountRequest>>(
      [](Gen& g) { return GetBoreholeCountRequest{g.maybe_text(), random_credentials(g)}; },
      [](const GetBoreholeCountRequest& r, pb::GetBoreholeCountRequest& o) {
        if (r.filters) o.set_filters(*r.filters);
        to_pb(r.credentials, *o.mutable_credentials());
      },
      104);
  check_request<WithPb<ListBoreholesOnLineString, pb::ListBoreholesOnLineStringRequest>>(
      [](Gen& g) {
        // The draws follow the member order line_string, srs, projection_distance, filters,
        // credentials. projection_distance can be zero, infinite or subnormal.
        return ListBoreholesOnLineStringRequest{list_of<Point2>(g, 4, random_point2), g.text(), g.dbl(),
                                                g.maybe_text(), random_credentials(g)};
      },
      [](const ListBoreholesOnLineStringRequest& r, pb::ListBoreholesOnLineStringRequest& o) {
        for (const auto& p : r.line_string) to_pb(p, *o.add_line_string());
        o.set_srs(r.srs);
        // Set unconditionally; a 0.0 double is left out by libprotobuf, which our encoder must
        // match byte for byte.
        o.set_projection_distance(r.projection_distance);
        if (r.filters) o.set_filters(*r.filters);
        to_pb(r.credentials, *o.mutable_credentials());
      },
      105);
  check_request<WithPb<GetBoreholeMetadata, pb::GetBoreholeMetadataRequest>>(
      [](Gen& g) { return GetBoreholeMetadataRequest{g.texts(), random_credentials(g)}; },
      [](const GetBoreholeMetadataRequest& r, pb::GetBoreholeMetadataRequest& o) {
        for (const auto& s : r.borehole_ids) o.add_borehole_ids(s);
        to_pb(r.credentials, *o.mutable_credentials());
      },
      106);
  check_request<WithPb<ListLogsForBoreholes, pb::ListLogsForBoreholesRequest>>(
      [](Gen& g) { return ListLogsForBoreholesRequest{g.texts(), random_credentials(g)}; },
      [](const ListLogsForBoreholesRequest& r, pb::ListLogsForBoreholesRequest& o) {
        for (const auto& s : r.ids) o.add_ids(s);
        to_pb(r.credentials, *o.mutable_credentials());
      },
      107);
  check_request<WithPb<ListBoreholesWithLayers, pb::ListBoreholesWithLayersRequest>>(
      [](Gen& g) { return ListBoreholesWithLayersRequest{g.texts(), g.text(), g.coin(), random_credentials(g)}; },
      [](const ListBoreholesWithLayersRequest& r, pb::ListBoreholesWithLayersRequest& o) {
        for (const auto& s : r.ids) o.add_ids(s);
        o.set_srs(r.srs);
        // A false flag is left out and a true one is written as a one-byte varint, so both
        // outcomes occur across rounds.
        o.set_vertical_depth_from_directional_data(r.vertical_depth_from_directional_data);
        to_pb(r.credentials, *o.mutable_credentials());
      },
      108);
  check_request<WithPb<ListBoreholesWithLayersWithPath, pb::ListBoreholesWithLayersWithPathRequest>>(
      [](Gen& g) { return ListBoreholesWithLayersWithPathRequest{g.texts(), g.text(), random_credentials(g)}; },
      [](const ListBoreholesWithLayersWithPathRequest& r, pb::ListBoreholesWithLayersWithPathRequest& o) {
        for (const auto& s : r.ids) o.add_ids(s);
        o.set_srs(r.srs);
        to_pb(r.credentials, *o.mutable_credentials());
      },
      109);
  // This method is paired with GetBoreholeTranslationRequest, and check_request compiles against
  // exactly that pairing.
  check_request<WithPb<ListBoreholeTranslations, pb::GetBoreholeTranslationRequest>>(
      [](Gen& g) { return GetBoreholeTranslationRequest{g.texts(), g.text(), random_credentials(g)}; },
      [](const GetBoreholeTranslationRequest& r, pb::GetBoreholeTranslationRequest& o) {
        for (const auto& s : r.borehole_ids) o.add_borehole_ids(s);
        o.set_language_id(r.language_id);
        to_pb(r.credentials, *o.mutable_credentials());
      },
      110);
  check_request<WithPb<ListLayerTranslations, pb::GetLayerTranslationRequest>>(
      [](Gen& g) { return GetLayerTranslationRequest{g.texts(), g.text(), random_credentials(g)}; },
      [](const GetLayerTranslationRequest& r, pb::GetLayerTranslationRequest& o) {
        for (const auto& s : r.layer_ids) o.add_layer_ids(s);
        o.set_language_id(r.language_id);
        to_pb(r.credentials, *o.mutable_credentials());
      },
      111);
  check_request<WithPb<ListLayersWithPath, pb::ListLayersWithPathRequest>>(
      [](Gen& g) { return ListLayersWithPathRequest{g.text(), g.text(), random_credentials(g)}; },
      [](const ListLayersWithPathRequest& r, pb::ListLayersWithPathRequest& o) {
        o.set_id(r.id);
        o.set_srs(r.srs);
        to_pb(r.credentials, *o.mutable_credentials());
      },
      112);
  check_request<WithPb<GetLogValuesForBoreholes, pb::GetLogValuesForBoreholesRequest>>(
      [](Gen& g) {
        return GetLogValuesForBoreholesRequest{
            list_of<LogValue>(g, 4, [](Gen& x) { return LogValue{x.text(), x.text()}; }), random_credentials(g)};
      },
      [](const GetLogValuesForBoreholesRequest& r, pb::GetLogValuesForBoreholesRequest& o) {
        for (const auto& v : r.values) {
          auto* x = o.add_values();
          x->set_borehole_id(v.borehole_id);
          x->set_log_name(v.log_name);
        }
        to_pb(r.credentials, *o.mutable_credentials());
      },
      113);
  // The stratigraphy and lithology data requests carry only a language id and no credentials
  // field.
  check_request<WithPb<GetStratigraphyData, pb::GetStratigraphyDataRequest>>(
      [](Gen& g) { return GetStratigraphyDataRequest{g.text()}; },
      [](const GetStratigraphyDataRequest& r, pb::GetStratigraphyDataRequest& o) { o.set_language_id(r.language_id); },
      114);
  check_request<WithPb<GetLithologyData, pb::GetLithologyDataRequest>>(
      [](Gen& g) { return GetLithologyDataRequest{g.text()}; },
      [](const GetLithologyDataRequest& r, pb::GetLithologyDataRequest& o) { o.set_language_id(r.language_id); },
      115);
  check_request<WithPb<ExportAll, pb::ExportAllRequest>>(
      [](Gen& g) {
        return ExportAllRequest{list_of<RequestedBoreholeAllExport>(g, 3,
                                                                    [](Gen& x) {
                                                                      // Each exported item is a borehole id, a download
                                                                      // flag and a list of requested logs.
                                                                      return RequestedBoreholeAllExport{
                                                                          x.text(), x.coin(), x.texts()};
                                                                    }),
                                random_credentials(g), g.maybe_text(), g.dbl()};
      },
      [](const ExportAllRequest& r, pb::ExportAllRequest& o) {
        for (const auto& e : r.requested_data) {
          auto* x = o.add_requested_data();
          x->set_borehole_id(e.borehole_id);
          x->set_download_original(e.download_original);
          for (const auto& s : e.include_logs) x->add_include_logs(s);
        }
        to_pb(r.credentials, *o.mutable_credentials());
        if (r.language_id) o.set_language_id(*r.language_id);
        // default_step comes from dbl(), so zero, infinity and subnormal steps are all compared.
        o.set_default_step(r.default_step);
      },
      116);
  check_request<WithPb<ExportCsv, pb::ExportCsvRequest>>(
      [](Gen& g) { return ExportCsvRequest{g.texts(), random_credentials(g), g.maybe_text()}; },
      [](const ExportCsvRequest& r, pb::ExportCsvRequest& o) {
        for (const auto& s : r.borehole_ids) o.add_borehole_ids(s);
        to_pb(r.credentials, *o.mutable_credentials());
        if (r.language_id) o.set_language_id(*r.language_id);
      },
      117);
  check_request<WithPb<ExportLas, pb::ExportLasRequest>>(
      [](Gen& g) {
        return ExportLasRequest{list_of<RequestedBoreholeLasExport>(g, 3,
                                                                    [](Gen& x) {
                                                                      // LAS items add the strat and litho flags between
                                                                      // the download flag and the log list.
                                                                      return RequestedBoreholeLasExport{
                                                                          x.text(), x.coin(), x.coin(), x.coin(),
                                                                          x.texts()};
                                                                    }),
                                random_credentials(g), g.maybe_text(), g.dbl()};
      },
      [](const ExportLasRequest& r, pb::ExportLasRequest& o) {
        for (const auto& e : r.requested_data) {
          auto* x = o.add_requested_data();
          x->set_borehole_id(e.borehole_id);
          x->set_download_original(e.download_original);
          x->set_include_strat(e.include_strat);
          x->set_include_litho(e.include_litho);
          for (const auto& s : e.include_logs) x->add_include_logs(s);
        }
        to_pb(r.credentials, *o.mutable_credentials());
        if (r.language_id) o.set_language_id(*r.language_id);
        // As in the full export, default_step is copied as is, and language_id only when present.
        o.set_default_step(r.default_step);
      },
      118);
  std::string empty;
  // GetLogOverview takes an EmptyRequest, which has no fields, so a single comparison with
  // libprotobuf's empty serialisation stands in for random rounds.
  GetLogOverview::encode(EmptyRequest{}, empty);
  EXPECT_EQ(empty, pb::EmptyRequest{}.SerializeAsString());
}

}  // namespace
}  // namespace zud::proto
