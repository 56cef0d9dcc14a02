// The local test service, exercised with the reference gRPC client over TLS.
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "support/certs.hpp"
#include "support/service.hpp"
#include "support/reference_channel.hpp"
#include "support/test_bytes.hpp"

namespace {

using namespace std::chrono_literals;
using zud::test::Ending;
using zud::test::MethodScenario;
using zud::testing::TestPki;

const TestPki& pki() {
  static TestPki p;
  return p;
}

struct CallResult {
  grpc::Status status;
  std::vector<std::string> messages;
  std::multimap<std::string, std::string> trailing;
};

std::shared_ptr<grpc::Channel> tls_channel(std::uint16_t port, const std::string& host = "localhost") {
  return zud::testing::reference_channel(host, std::to_string(port), pki().ca.certificate,
                                         zud::testing::test_channel_arguments());
}

// One call with one request message, reading every response message.
CallResult call(const std::shared_ptr<grpc::Channel>& channel, const std::string& path, const std::string& request) {
  grpc::GenericStub stub(channel);
  grpc::CompletionQueue cq;
  grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() + 120s);  // only against a hang
  CallResult result;
  auto rw = stub.PrepareCall(&ctx, path, &cq);
  void* tag = nullptr;
  bool ok = false;
  rw->StartCall(&tag);
  cq.Next(&tag, &ok);
  grpc::Slice slice(request.data(), request.size());
  grpc::ByteBuffer out(&slice, 1);
  if (ok) {
    rw->Write(out, &tag);
    cq.Next(&tag, &ok);
  }
  if (ok) {
    rw->WritesDone(&tag);
    cq.Next(&tag, &ok);
  }
  for (;;) {
    grpc::ByteBuffer in;
    rw->Read(&in, &tag);
    cq.Next(&tag, &ok);
    if (!ok) break;
    std::vector<grpc::Slice> slices;
    (void)in.Dump(&slices);
    std::string bytes;
    for (const auto& s : slices) bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
    result.messages.push_back(std::move(bytes));
  }
  rw->Finish(&result.status, &tag);
  cq.Next(&tag, &ok);
  for (const auto& [k, v] : ctx.GetServerTrailingMetadata())
    result.trailing.emplace(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
  cq.Shutdown();
  while (cq.Next(&tag, &ok)) {
  }
  return result;
}

const std::string kPath = "/zud_adevoded.BoreholeService/ListBoreholes";

TEST(TestService, StreamsScenarioMessagesThenStatusAndRecordsTheRequest) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  MethodScenario sc;
  sc.messages = {{"\x0a\x03one", 0ms}, {std::string("\x00\x01\xff", 3), 5ms}, {"", 0ms}};
  sc.code = 5;
  sc.message = "no such borehole";
  sc.trailing_metadata = {{"x-detail", "d1"}};
  service->set_method("ListBoreholes", sc);

  auto r = call(tls_channel(service->port()), kPath, "request-bytes");
  EXPECT_EQ(r.status.error_code(), grpc::StatusCode::NOT_FOUND);
  EXPECT_EQ(r.status.error_message(), "no such borehole");
  EXPECT_EQ(r.messages, (std::vector<std::string>{"\x0a\x03one", std::string("\x00\x01\xff", 3), ""}));
  EXPECT_EQ(r.trailing.count("x-detail"), 1u);

  ASSERT_TRUE(service->wait_for_calls(1, 5s));
  auto calls = service->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, kPath);
  EXPECT_EQ(calls[0].authority, "localhost:" + std::to_string(service->port()));
  EXPECT_EQ(calls[0].messages, std::vector<std::string>{"request-bytes"});
  EXPECT_TRUE(calls[0].half_closed);
  EXPECT_TRUE(calls[0].has_deadline);
}

TEST(TestService, MatchesByFullPathOrFallbackElseUnimplemented) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  zud::test::Scenario scenario;
  scenario.methods["/zud_adevoded.BoreholeService/GetBoreholeCount"].messages = {{"count", 0ms}};
  auto channel = tls_channel(service->port(), "127.0.0.1");
  service->set_scenario(scenario);
  EXPECT_EQ(call(channel, "/zud_adevoded.BoreholeService/GetBoreholeCount", "").messages,
            std::vector<std::string>{"count"});
  EXPECT_EQ(call(channel, "/zud_adevoded.BoreholeService/getboreholecount", "").status.error_code(),
            grpc::StatusCode::UNIMPLEMENTED);
  scenario.fallback = MethodScenario{};
  scenario.fallback->code = 3;
  service->set_scenario(scenario);
  EXPECT_EQ(call(channel, "/other.Service/Any", "").status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
}

TEST(TestService, AMethodNamedAgainAnswersItsLaterCallsInOrder) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  auto channel = tls_channel(service->port(), "127.0.0.1");
  service->set_scenario(zud::test::parse_scenario_json(R"({"methods": [
    {"method": "ListLayers", "messages": [{"raw": "MQ=="}]},
    {"method": "ListLayers", "code": 5},
    {"method": "ListLayers", "messages": [{"raw": "Mw=="}]}]})"));
  const std::string path = "/zud_adevoded.BoreholeService/ListLayers";
  EXPECT_EQ(call(channel, path, "").messages, std::vector<std::string>{"1"});
  EXPECT_EQ(call(channel, path, "").status.error_code(), grpc::StatusCode::NOT_FOUND);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(call(channel, path, "").messages, std::vector<std::string>{"3"});

  // Setting the method again starts over with its one reply.
  MethodScenario one;
  one.messages = {{"x", 0ms}};
  service->set_method("ListLayers", one);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(call(channel, path, "").messages, std::vector<std::string>{"x"});
}

TEST(TestService, AbruptEndingsReachTheClientAsFailures) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  MethodScenario sc;
  sc.messages = {{"first", 0ms}};
  for (Ending e : {Ending::close_connection, Ending::reset_stream}) {
    sc.ending = e;
    service->set_method("ListBoreholes", sc);
    auto r = call(tls_channel(service->port()), kPath, "");
    EXPECT_EQ(r.messages, std::vector<std::string>{"first"});
    EXPECT_FALSE(r.status.ok());
    EXPECT_NE(r.status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED) << static_cast<int>(e);
  }
}

TEST(TestService, HangingCallEndsWhenTheServiceStops) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  MethodScenario sc;
  sc.messages = {{"first", 0ms}};
  sc.ending = Ending::hang;
  service->set_method("ListBoreholes", sc);
  CallResult r;
  std::thread client([&] { r = call(tls_channel(service->port()), kPath, ""); });
  ASSERT_TRUE(service->wait_for_calls(1, 10s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(service->open_connections(), 1u);
  service->stop();
  client.join();
  EXPECT_EQ(r.messages, std::vector<std::string>{"first"});
  EXPECT_FALSE(r.status.ok());
  EXPECT_NE(r.status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
}

TEST(TestService, SendsMessagesAboveFourMebibytes) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  MethodScenario sc;
  sc.messages = {{zud::test::padding_message(4194305), 0ms}};
  service->set_method("GetBoreholeCount", sc);
  auto r = call(tls_channel(service->port()), "/zud_adevoded.BoreholeService/GetBoreholeCount", "");
  ASSERT_TRUE(r.status.ok()) << r.status.error_message();
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].size(), 4194305u);
}

TEST(TestService, WithoutH2TheHandshakeSelectsNoProtocolAndGrpcFails) {
  auto service = zud::testing::start_tls_service(pki().localhost, zud::test::FrontMode::tls_without_h2);
  auto r = call(tls_channel(service->port()), kPath, "");
  EXPECT_EQ(r.status.error_code(), grpc::StatusCode::UNAVAILABLE);
  EXPECT_GE(service->accepted_connections(), 1u);
}

TEST(PaddingMessage, HasExactlyTheAskedSizeAndIsOneUnknownField) {
  for (std::size_t size : {3u, 4u, 129u, 130u, 131u, 132u, 16384u, 16385u, 16386u, 16387u, 4194304u, 4194305u}) {
    std::string m = zud::test::padding_message(size);
    EXPECT_EQ(m.size(), size);
    EXPECT_EQ(static_cast<unsigned char>(m[0]), 0xfa);
  }
  EXPECT_THROW(zud::test::padding_message(2), zud::test::ServiceError);
}

TEST(ScenarioJson, ReadsRawPaddingRepeatAndEndings) {
  auto s = zud::test::parse_scenario_json(R"({"methods": [
    {"method": "ListLayers", "messages": [{"raw": "AAEC", "repeat": 2, "delay_ms": 7}, {"padding": 10}],
     "ending": "HANG", "initial_metadata": [{"key": "a", "value": "b"}]},
    {"method": "*", "code": 14, "message": "down", "trailing_metadata": [{"key": "k", "value": "v"}]}]})");
  ASSERT_EQ(s.methods.count("ListLayers"), 1u);
  const auto& m = s.methods["ListLayers"];
  ASSERT_EQ(m.messages.size(), 3u);
  EXPECT_EQ(m.messages[0].bytes, std::string("\x00\x01\x02", 3));
  EXPECT_EQ(m.messages[1].delay, 7ms);
  EXPECT_EQ(m.messages[2].bytes.size(), 10u);
  EXPECT_EQ(m.ending, Ending::hang);
  EXPECT_EQ(m.initial_metadata, (zud::test::Metadata{{"a", "b"}}));
  ASSERT_TRUE(s.fallback.has_value());
  EXPECT_EQ(s.fallback->code, 14);
  EXPECT_EQ(s.fallback->trailing_metadata, (zud::test::Metadata{{"k", "v"}}));
}

TEST(ScenarioJson, RejectsMalformedScenariosWithAClearText) {
  for (const char* bad : {R"({"methods": [{"method": "X", "bogus": 1}]})", R"({"methods": [{"messages": []}]})",
                          R"({"methods": [{"method": "X", "messages": [{"raw": "!!"}]}]})", "not json"}) {
    try {
      zud::test::parse_scenario_json(bad);
      ADD_FAILURE() << bad;
    } catch (const zud::test::ServiceError& e) {
      EXPECT_NE(std::string(e.what()).find("scenario"), std::string::npos) << e.what();
    }
  }
}

}  // namespace

namespace {

using zud::testing::double_field;
using zud::testing::ld;
using zud::testing::varint_field;

TEST(ScenarioJson, EncodesJsonAndTextMessagesWithTheMethodsResponseType) {
  auto s = zud::test::parse_scenario_json(R"({"methods": [
    {"method": "GetBoreholeCount", "messages": [{"json": {"count": "42"}}, {"text": "count: 42"}]},
    {"method": "ListLayers", "messages": [{"json": {"borehole_id": "B1", "depth_to": 2.5}}]}]})");
  const auto& count = s.methods.at("GetBoreholeCount").messages;
  EXPECT_EQ(count.at(0).bytes, varint_field(1, 42));
  EXPECT_EQ(count.at(1).bytes, varint_field(1, 42));
  EXPECT_EQ(s.methods.at("ListLayers").messages.at(0).bytes, ld(1, "B1") + double_field(4, 2.5));

  for (const char* bad : {R"({"methods": [{"method": "GetBoreholeCount", "messages": [{"json": {"cnt": 1}}]}]})",
                          R"({"methods": [{"method": "NoSuchMethod", "messages": [{"text": ""}]}]})",
                          R"({"methods": [{"method": "ListLayers", "messages": [{"text": "depth_to: x"}]}]})"})
    EXPECT_THROW(zud::test::parse_scenario_json(bad), zud::test::ServiceError) << bad;
}

TEST(RecordedCallsJson, ShowsRequestsAsBytesAndDecoded) {
  zud::test::RecordedCall c;
  c.path = "/zud_adevoded.BoreholeService/GetBoreholeCount";
  c.messages = {ld(1, "{}")};
  c.metadata = {{"user-agent", "ua"}};
  c.half_closed = true;
  std::string json = zud::test::recorded_calls_json({c});
  EXPECT_NE(json.find("\"messages\": [\n    \"CgJ7fQ==\"\n   ]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"filters\": \"{}\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"user-agent\""), std::string::npos) << json;
}

}  // namespace

namespace {

TEST(DemoScenario, CoversEveryMethodOfTheServiceWithValidMessages) {
  auto s = zud::test::parse_scenario_json(zud::testing::read_file(ZUD_DEMO_SCENARIO));
  const char* methods[] = {"ListBoreholes", "ListBoreholesByFilter", "ListBoreholesOnLineString", "GetBoreholeCount",
                           "GetBoreholeMetadata", "ListBoreholesWithLayers", "ListBoreholesWithLayersWithPath",
                           "ListLayers", "ListLayersWithPath", "ListLogsForBoreholes", "GetLogValuesForBoreholes",
                           "GetLogOverview", "GetStratigraphyData", "GetLithologyData", "GetLithologyTextures",
                           "ListBoreholeTranslations", "ListLayerTranslations", "ListSupportedLanguages", "ExportAll",
                           "ExportCsv", "ExportLas"};
  for (const char* m : methods) {
    ASSERT_EQ(s.methods.count(m), 1u) << m;
    EXPECT_FALSE(s.methods.at(m).messages.empty()) << m;
    EXPECT_EQ(s.methods.at(m).code, 0) << m;
  }
  EXPECT_EQ(s.methods.size(), std::size(methods));
}

}  // namespace
