// api_list_boreholes and api_get_borehole_count against the in-process test
// service over TLS.
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <future>
#include <string>
#include <vector>

#include "lib/handle.hpp"
#include "support/capture.hpp"
#include "support/certs.hpp"
#include "zud_adevoded_api.h"
#include "zud_test_service/test_service.hpp"

namespace {

using zud::test::MethodScenario;
using zud::test::ReplyMessage;

// Copies the returned text and frees it with api_free_string. A null result becomes "<null>", so
// failures compare as strings.
std::string take(char* text) {
  if (text == nullptr) return "<null>";
  std::string out(text);
  api_free_string(text);
  return out;
}

std::string last_error() {
  const char* e = api_last_error();
  return e ? e : "<none>";
}

// Protobuf encodings of the two response messages, by hand.
void varint(std::string& out, std::uint64_t v) {
  // Writes seven bits per byte, lowest group first, with the high bit marking that more bytes
  // follow. For example, 300 becomes 0xAC 0x02.
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}
void text_field(std::string& out, int field, const std::string& text) {
  // Key = field << 3 | 2, the length-delimited wire type, so field 1 gives the byte 0x0a and field
  // 2 gives 0x12. The length and the bytes follow.
  varint(out, static_cast<std::uint64_t>(field) << 3 | 2);
  varint(out, text.size());
  out += text;
}
void double_field(std::string& out, int field, double value) {
  // Wire type 1, followed by the double's 8 bytes exactly as memcpy takes them from memory.
  varint(out, static_cast<std::uint64_t>(field) << 3 | 1);
  char bytes[8];
  std::memcpy(bytes, &value, 8);
  out.append(bytes, 8);
}
std::string borehole(const std::string& id, double northing, const std::string& srs = "EPSG:2056") {
  std::string out;
  text_field(out, 1, id);
  double_field(out, 3, northing);
  double_field(out, 4, 2.5);
  double_field(out, 5, -1.0);
  text_field(out, 6, srs);
  double_field(out, 7, 100.0);
  return out;
}
std::string count(std::uint64_t n) {
  std::string out;
  // Key 8 is field 1 with wire type 0, followed by the count as a varint.
  varint(out, 1 << 3);
  varint(out, n);
  return out;
}
// The northing is passed as text so the tests can pin its exact layout, such as "1e-6" or "1e+16".
std::string json_borehole(const std::string& id, const std::string& northing, const std::string& srs = "EPSG:2056") {
  return "{\"id\":\"" + id + "\",\"northing\":" + northing +
         ",\"easting\":2.5,\"elevation\":-1.0,\"srs\":\"" + srs + "\",\"total_length\":100.0}";
}

// Each message gets an empty second member. The scenario ends with the given status code, where 0
// is the default, together with its message.
MethodScenario replies(std::vector<std::string> messages, int code = 0, std::string message = {}) {
  MethodScenario s;
  for (auto& m : messages) s.messages.push_back(ReplyMessage{std::move(m), {}});
  s.code = code;
  s.message = std::move(message);
  return s;
}

const char* kCredentials = R"({"kiv_user":"u","kiv_groups":["g"],"web_user":null})";

// One PKI is shared by the whole suite. Each test gets its own TLS test service and a client that
// trusts the PKI's CA.
class Boreholes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pki_ = new zud::testing::TestPki(); }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }

  void SetUp() override {
    zud::test::ServiceOptions options;
    options.tls = zud::test::TlsIdentity{pki_->localhost.chain_pem(), pki_->localhost.key_pem()};
    service_ = std::make_unique<zud::test::TestService>(options);
    handle_ = api_create_client("127.0.0.1", service_->port(), pki_->ca.certificate.c_str(), nullptr);
    ASSERT_NE(handle_, nullptr) << last_error();
  }
  void TearDown() override {
    // The client is destroyed before the service stops.
    api_destroy_client(handle_);
    service_.reset();
  }

  std::string list(const std::string& params) { return take(api_list_boreholes(handle_, params.c_str())); }
  std::string count_of(const std::string& params) { return take(api_get_borehole_count(handle_, params.c_str())); }

  static zud::testing::TestPki* pki_;
  std::unique_ptr<zud::test::TestService> service_;
  ClientHandle* handle_ = nullptr;
};
zud::testing::TestPki* Boreholes::pki_ = nullptr;

using Operation = char* (*)(ClientHandle*, const char*);

// Nested filter trees: `levels` And nodes, the innermost with an empty list.
// The deepest container is the innermost list, at depth 1 + 2 * levels.
std::string nested_filter(int levels) {
  // For example, nested_filter(2) gives {"type":"And","filters":[{"type":"And","filters":[]}]}.
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += R"({"type":"And","filters":[)";
    close += "]}";
  }
  return open + close;
}

// A null handle is reported before null params, and invalid UTF-8 is reported before any parsing.
// Every case returns null, sets the last error and sends nothing.
TEST_F(Boreholes, ArgumentAndParamsFailuresSendNothing) {
  const std::string creds = kCredentials;
  const std::string list_ok = R"({"credentials":)" + creds + "}";
  const std::string count_ok = list_ok;
  struct Case {
    Operation op;
    bool null_handle;
    const char* params;
    std::string expected;  // result text or last error
  } cases[] = {
      {api_list_boreholes, true, nullptr, R"({"kind":"InvalidArgument","message":"client is a nullptr"})"},
      {api_get_borehole_count, true, nullptr, R"({"kind":"InvalidArgument","message":"client is a nullptr"})"},
      {api_list_boreholes, false, nullptr, R"({"kind":"InvalidArgument","message":"params is a nullptr"})"},
      {api_get_borehole_count, false, nullptr, R"({"kind":"InvalidArgument","message":"params is a nullptr"})"},
      {api_list_boreholes, false, "{\"srs\":\"\xc3\"}", R"({"kind":"InvalidArgument","message":"params contains invalid UTF-8"})"},
      {api_get_borehole_count, false, "\xff", R"({"kind":"InvalidArgument","message":"params contains invalid UTF-8"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(take(c.op(c.null_handle ? nullptr : handle_, c.params)), "<null>");
    EXPECT_EQ(last_error(), c.expected) << (c.params ? c.params : "null");
  }

  // Every params text that fails to read gets this same generic message, whatever the cause.
  const std::string unreadable = R"({"kind":"InvalidArgument","message":"params has an unexpected JSON format"})";
  // These texts cover empty or trailing input, a byte order mark, a repeated or null srs, wrong
  // array shapes and credentials with missing fields.
  const std::vector<std::string> bad_list = {
      "", "  ", "null", "42", "\"x\"", list_ok + "x", list_ok + ",", list_ok + list_ok, "\xef\xbb\xbf" + list_ok,
      "{}", R"({"srs":"a","srs":"b","credentials":)" + creds + "}", R"({"srs":null,"credentials":)" + creds + "}",
      "[" + creds + "]", R"(["a",)" + creds + R"(,1])", R"({"credentials":["u",["g"]]})",
      R"({"credentials":{"kiv_user":"u"}})"};
  for (const auto& p : bad_list) {
    EXPECT_EQ(list(p), "<null>") << p;
    EXPECT_EQ(last_error(), unreadable) << p;
  }
  // Filters given as a JSON string, and a tree one level deeper than the accepted
  // nested_filter(63), are both rejected.
  const std::vector<std::string> bad_count = {
      "", " \n", "{}x", "[" + creds + "]", "[null," + creds + ",null]",
      R"({"filters":null,"filters":null,"credentials":)" + creds + "}",
      R"({"filters":"{\"type\":\"And\",\"filters\":[]}","credentials":)" + creds + "}",
      R"({"filters":)" + nested_filter(64) + R"(,"credentials":)" + creds + "}"};  // innermost list at depth 128
  for (const auto& p : bad_count) {
    EXPECT_EQ(count_of(p), "<null>") << p;
    EXPECT_EQ(last_error(), unreadable) << p;
  }
  // None of the failures above reached the service.
  EXPECT_TRUE(service_->calls().empty());
}

TEST_F(Boreholes, ReadableFormsAreSent) {
  service_->set_method("ListBoreholes", replies({}));
  service_->set_method("GetBoreholeCount", replies({count(3)}));
  const std::string creds = kCredentials;
  const std::string deep_unknown = std::string(1000, '[') + std::string(1000, ']');
  // Both the object form and the array form are accepted, and an unknown member is skipped however
  // deep it nests.
  for (const std::string& p : {R"({"credentials":)" + creds + "}", "  [\"\"," + creds + "]\n\r\t",
                               R"({"x":)" + deep_unknown + R"(,"credentials":)" + creds + R"(,"srs":""})"}) {
    // An empty ListBoreholes stream yields an empty object.
    EXPECT_EQ(list(p), "{}") << p;
  }
  for (const std::string& p : {R"({"credentials":)" + creds + "}", "[null," + creds + "]",
                               R"({"credentials":)" + creds + R"(,"filters":null})",
                               R"({"filters":)" + nested_filter(63) + R"(,"credentials":)" + creds + "}"}) {
    EXPECT_EQ(count_of(p), "3") << p;
  }
  // 3 list calls plus 4 count calls make 7. Calls 3 to 5 are counts without a filter, and call 6
  // carries nested_filter(63).
  ASSERT_EQ(service_->calls().size(), 7u);
  // Without a filter the count request has no field 1; the first byte is credentials' key.
  for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(service_->calls()[i].messages.at(0).at(0), '\x12');
  // With a filter, the request starts with field 1's key, 0x0a.
  EXPECT_EQ(service_->calls()[6].messages.at(0).at(0), '\x0a');
}

// The result object is keyed by id in byte order: "" < "B7" < "a10" < "a9" < "b". Uppercase sorts
// first, and "a10" comes before "a9" because '1' < '9'. A repeated id keeps its later message, so
// "B7" keeps northing 2.0 and the srs with quote and tab, escaped in the output.
TEST_F(Boreholes, ListGathersTheStreamByIdInByteOrder) {
  service_->set_method("ListBoreholes",
                       replies({borehole("b", 1.0), borehole("B7", 1.0), borehole("a10", 0.1), borehole("", 3.0),
                                borehole("a9", 1e16), borehole("B7", 2.0, "q\"\t"), borehole("", 0.000001)}));
  EXPECT_EQ(list(std::string(R"({"srs":"EPSG:2056","credentials":)") + kCredentials + "}"),
            "{\"\":" + json_borehole("", "1e-6") + ",\"B7\":" + json_borehole("B7", "2.0", "q\\\"\\t") +
                ",\"a10\":" + json_borehole("a10", "0.1") + ",\"a9\":" + json_borehole("a9", "1e+16") +
                ",\"b\":" + json_borehole("b", "1.0") + "}");
  auto calls = service_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, "/zud_adevoded.BoreholeService/ListBoreholes");
}

// The largest uint64 prints exactly. An empty message, which has no field 1, gives 0. With two
// messages, only the first is used.
TEST_F(Boreholes, CountIsABareUnsignedNumber) {
  const std::string p = std::string(R"({"credentials":)") + kCredentials + "}";
  struct Case {
    std::vector<std::string> messages;
    std::string expected;
  } cases[] = {
      {{count(18446744073709551615ull)}, "18446744073709551615"},
      {{std::string()}, "0"},
      {{count(7), count(9)}, "7"},
  };
  for (auto& c : cases) {
    service_->set_method("GetBoreholeCount", replies(c.messages));
    EXPECT_EQ(count_of(p), c.expected);
  }
}

// A non-zero status discards any messages already received. Codes 5, 3 and 7 map to NotFound,
// InvalidArgument and Internal.
TEST_F(Boreholes, FailingStatusesGiveOnlyTheError) {
  const std::string list_p = std::string(R"({"credentials":)") + kCredentials + "}";
  struct Case {
    const char* method;
    MethodScenario scenario;
    std::string error;
  } cases[] = {
      {"ListBoreholes", replies({borehole("a", 1), borehole("b", 2)}, 5, "gone"),
       R"({"kind":"NotFound","message":"gone"})"},
      {"ListBoreholes", replies({}, 3, "bad \"srs\""), R"({"kind":"InvalidArgument","message":"bad \"srs\""})"},
      {"ListBoreholes", replies({"\x0a\x05" "ab"}), ""},
      {"GetBoreholeCount", replies({count(4)}, 7, "denied"), R"({"kind":"Internal","message":"denied"})"},
      {"GetBoreholeCount", replies({}), R"({"kind":"Internal","message":"Missing response message."})"},
  };
  for (auto& c : cases) {
    service_->set_method(c.method, c.scenario);
    std::string result = std::string(c.method) == "ListBoreholes" ? list(list_p) : count_of(list_p);
    EXPECT_EQ(result, "<null>") << c.method;
    // An empty expected error means only the decode-failure prefix is checked, since the rest of
    // the text is not pinned down.
    if (c.error.empty()) {
      EXPECT_NE(last_error().find(R"("kind":"Internal","message":"failed to decode Protobuf message: )"),
                std::string::npos)
          << last_error();
    } else {
      EXPECT_EQ(last_error(), c.error);
    }
  }
}

TEST_F(Boreholes, TheCallRunsInsideItsSpan) {
  // Records spans and events for the duration of this test.
  zud::testing::ScopedCapture capture;
  service_->set_method("ListBoreholes", replies({}, 5, "gone"));
  EXPECT_EQ(list(std::string(R"({"credentials":)") + kCredentials + "}"), "<null>");
  auto spans = capture->span_names();
  EXPECT_NE(std::find(spans.begin(), spans.end(), "list_boreholes"), spans.end());
  bool status_in_span = false, error_outside = false;
  for (const auto& e : capture->events()) {
    // Each flag takes its value from the last matching event. The status event must be inside
    // list_boreholes, and the API error event must come with no span.
    if (e.target == "zud_adevoded_client" && !e.field("status").empty()) status_in_span = e.span == "list_boreholes";
    if (e.target == "zud_adevoded_api::error") error_outside = e.span.empty();
  }
  EXPECT_TRUE(status_in_span);
  EXPECT_TRUE(error_outside);
}

// A call made on the handle's own runtime worker is refused: it returns null, sets no last error,
// writes its message to stderr and sends nothing.
TEST_F(Boreholes, ACallFromARuntimeWorkerIsAFault) {
  service_->set_method("ListBoreholes", replies({}));
  std::promise<std::pair<std::string, std::string>> done;
  ::testing::internal::CaptureStderr();
  boost::asio::post(zud::api::handle_runtime(*handle_).executor(), [&] {
    std::string params = std::string(R"({"credentials":)") + kCredentials + "}";
    std::string result = take(api_list_boreholes(handle_, params.c_str()));
    done.set_value({result, last_error()});
  });
  // Blocks until the posted call has finished on the worker and handed back its result and error.
  auto [result, error] = done.get_future().get();
  std::string stderr_text = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, "<null>");
  EXPECT_EQ(error, "<none>");
  EXPECT_NE(stderr_text.find("Cannot start a runtime from within a runtime."), std::string::npos) << stderr_text;
  EXPECT_NE(stderr_text.find("Any { .. }\n"), std::string::npos);
  EXPECT_TRUE(service_->calls().empty());
}

}  // namespace
