// Byte-exact request encodings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/hex.hpp"
#include "zud/proto/encode.hpp"
#include "zud/proto/methods.hpp"

namespace zud::proto {
namespace {

// "0a 02 ff"
std::string hex(const std::string& bytes) { return zud::testing::hex(bytes, " "); }

// Also checks that encoded_size predicts exactly the bytes written, so each byte-exact case covers
// the size pass as well as the write pass.
template <class M>
std::string encoded_hex(const M& message) {
  std::string out = encode_to_string(message);
  EXPECT_EQ(out.size(), encoded_size(message));
  return hex(out);
}

TEST(RequestEncoding, EmptyCredentialsAreStillSent) {
  // 12 00 is field 2, length-delimited, length 0: credentials are sent even when all their members
  // are empty, while the empty srs is left out. The two other requests have no credentials field,
  // so they encode to nothing.
  EXPECT_EQ(encoded_hex(ListBoreholesRequest{}), "12 00");
  EXPECT_EQ(encoded_hex(EmptyRequest{}), "");
  EXPECT_EQ(encoded_hex(GetStratigraphyDataRequest{}), "");
}

TEST(RequestEncoding, CredentialsKeepEmptyGroupsAndPresentEmptyWebUser) {
  // Traced: 0a 01 75 is kiv_user "u"; 12 00 and 12 01 67 are the two groups, with the empty one
  // kept as its own entry; 1a 00 is web_user, present though empty. These 3+2+3+2 bytes give the
  // outer length 0a.
  Credentials c{"u", {"", "g"}, std::string{}};
  std::string out;
  encode_credentials(2, c, out);
  EXPECT_EQ(hex(out), "12 0a 0a 01 75 12 00 12 01 67 1a 00");
}

TEST(RequestEncoding, Points) {
  ListBoreholesOnLineStringRequest r;
  r.line_string = {{0, 0}};
  // A point at the origin still yields an element, 0a 00, because repeated message entries are
  // kept even when empty; credentials sit under field 5 (2a).
  EXPECT_EQ(encoded_hex(r), "0a 00 2a 00");
  r.line_string = {{1, 0}};
  // Tag 09 is field 1 as fixed64, holding 1.0 as a little-endian double; y = 0 is left out, so the
  // element is 9 bytes long.
  EXPECT_EQ(encoded_hex(r), "0a 09 09 00 00 00 00 00 00 f0 3f 2a 00");
  r.line_string = {{-0.0, -0.0}};
  r.projection_distance = -0.0;
  // -0.0 is expected to be dropped exactly as 0.0 is.
  EXPECT_EQ(encoded_hex(r), "0a 00 2a 00");
  r.line_string.clear();
  r.projection_distance = std::numeric_limits<double>::quiet_NaN();
  // NaN is not zero, so field 3 is written (tag 19); only the tag is checked.
  EXPECT_EQ(encoded_hex(r).substr(0, 2), "19");
}

TEST(RequestEncoding, DefaultStep) {
  ExportAllRequest r;
  r.default_step = 0.1;
  EXPECT_EQ(encoded_hex(r), "12 00 21 9a 99 99 99 99 99 b9 3f");
  r.default_step = 0.0;
  EXPECT_EQ(encoded_hex(r), "12 00");
}

TEST(RequestEncoding, OptionalFilter) {
  GetBoreholeCountRequest r;
  // filters has explicit presence: when absent, nothing is sent, while a present empty string is
  // still sent as 0a 00.
  EXPECT_EQ(encoded_hex(r), "12 00");
  r.filters = "{}";
  EXPECT_EQ(encoded_hex(r), "0a 02 7b 7d 12 00");
  r.filters = "";
  EXPECT_EQ(encoded_hex(r), "0a 00 12 00");
}

TEST(RequestEncoding, DefaultExportItems) {
  ExportAllRequest all;
  all.requested_data.resize(1);
  EXPECT_EQ(encoded_hex(all), "0a 00 12 00");
  ExportLasRequest las;
  las.requested_data.resize(1);
  las.language_id = "";
  EXPECT_EQ(encoded_hex(las), "0a 00 12 00 1a 00");
  las.requested_data[0] = {
      .borehole_id = "b", .download_original = true, .include_strat = true, .include_litho = true, .include_logs = {"x"}};
  // Each flag set to true adds a tag and a 01 byte under fields 2 to 4, so the item totals
  // 3+2+2+2+3 = 0c bytes.
  EXPECT_EQ(encoded_hex(las), "0a 0c 0a 01 62 10 01 18 01 20 01 2a 01 78 12 00 1a 00");
}

TEST(RequestEncoding, CredentialsTagFollowsTheLayout) {
  // Credentials take a different field number in each layout: 22 (field 4) here, 1a (field 3) for
  // the layer translation request, and 2a (field 5) for the line-string request. An empty layer id
  // is still sent as 0a 00.
  ListBoreholesWithLayersRequest wl{{"a"}, "s", true, {}};
  EXPECT_EQ(encoded_hex(wl), "0a 01 61 12 01 73 18 01 22 00");
  GetLayerTranslationRequest lt{{"l", ""}, "de", {}};
  EXPECT_EQ(encoded_hex(lt), "0a 01 6c 0a 00 12 02 64 65 1a 00");
  ListBoreholesOnLineStringRequest ls;
  EXPECT_EQ(encoded_hex(ls), "2a 00");
}

TEST(MethodCatalogue, PathsAndKinds) {
  EXPECT_EQ(methods::ListBoreholes::path, "/zud_adevoded.BoreholeService/ListBoreholes");
  EXPECT_EQ(methods::ListBoreholesWithLayersWithPath::path,
            "/zud_adevoded.BoreholeService/ListBoreholesWithLayersWithPath");
  EXPECT_EQ(methods::ListBoreholesWithLayersWithPath::path.size(), 61u);
  EXPECT_EQ(methods::ListLayerTranslations::path, "/zud_adevoded.BoreholeService/ListLayerTranslations");
  static_assert(methods::GetBoreholeCount::kind == MethodKind::Unary);
  static_assert(methods::ListSupportedLanguages::kind == MethodKind::Unary);
  static_assert(methods::ExportLas::kind == MethodKind::ServerStreaming);
}

}  // namespace
}  // namespace zud::proto
