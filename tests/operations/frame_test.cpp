// The operation frame: what every api_* function does before and after its
// own call, checked for every operation of the catalogue.
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <cstring>
#include <future>
#include <string>

#include "lib/handle.hpp"
#include "lib/operation.hpp"
#include "support/capture.hpp"
#include "support/service_suite.hpp"
#include "zud/client/collect.hpp"
#include "zud/proto/methods.hpp"
#include "zud_adevoded_api.h"
#include "zud_adevoded_operations.h"

using zud::api::encode_json_result;
using zud::api::Error;
using zud::api::ErrorKind;

namespace {

using zud::testing::last_error;
using zud::testing::take;

// Valid params holding only credentials, used where the call must get past the params check.
const char* kParams = R"({"credentials":{"kiv_user":"u","kiv_groups":["g"],"web_user":null}})";

// Each operation called with (handle, params) when it takes params, else (handle).
struct Operation {
  const char* name;
  char* (*with_params)(ClientHandle*, const char*);
  char* (*plain)(ClientHandle*);
};
// The same catalogue expansion as in the cases test, without the method name.
#define ZUD_ENTRY_PARAMS(op) {#op, &api_##op, nullptr},
#define ZUD_ENTRY_PLAIN(op) {#op, nullptr, &api_##op},
#define ZUD_ENTRY(op, form) ZUD_ENTRY_##form(op)
constexpr Operation kOperations[] = {ZUD_OPERATIONS(ZUD_ENTRY)};

TEST(Frame, HandleAndParamsAreCheckedBeforeAnythingElse) {
  const std::string null_client = R"({"kind":"InvalidArgument","message":"client is a nullptr"})";
  for (const auto& op : kOperations) {
    SCOPED_TRACE(op.name);
    // An operation without params has only the handle to check.
    if (op.plain != nullptr) {
      EXPECT_EQ(take(op.plain(nullptr)), "<null>");
      EXPECT_EQ(last_error(), null_client);
      continue;
    }
    // The handle is tested first, also when params are null or unreadable.
    for (const char* params : {static_cast<const char*>(nullptr), "\xff", kParams}) {
      EXPECT_EQ(take(op.with_params(nullptr, params)), "<null>");
      EXPECT_EQ(last_error(), null_client);
    }
  }
}

class FrameWithService : public zud::testing::ServiceSuite<> {
 protected:
  // The handle is shared by the whole suite; calls are cleared for each test so an empty call list
  // shows this test sent nothing.
  void SetUp() override {
    ASSERT_NE(handle_, nullptr) << last_error();
    service_->clear_calls();
  }
};

TEST_F(FrameWithService, ParamsThatAreNullOrNotUtf8SendNothing) {
  for (const auto& op : kOperations) {
    if (op.with_params == nullptr) continue;
    SCOPED_TRACE(op.name);
    EXPECT_EQ(take(op.with_params(handle_, nullptr)), "<null>");
    EXPECT_EQ(last_error(), R"({"kind":"InvalidArgument","message":"params is a nullptr"})");
    // Each text holds invalid UTF-8, at the top level or inside a JSON string nested in an object
    // or array, and none of them may reach the service.
    for (const char* bad : {"\xff", "{\"srs\":\"\xc3\"}", "{\"credentials\":[\"\xed\xa0\x80\",[],null]}"}) {
      EXPECT_EQ(take(op.with_params(handle_, bad)), "<null>");
      EXPECT_EQ(last_error(), R"({"kind":"InvalidArgument","message":"params contains invalid UTF-8"})");
    }
  }
  EXPECT_TRUE(service_->calls().empty());
}

TEST_F(FrameWithService, TheCallRunsInsideItsSpan) {
  zud::testing::ScopedCapture capture;
  zud::test::MethodScenario gone;
  gone.code = 5;
  gone.message = "gone";
  // The service fails ListBoreholes with a status, so the client logs a status event and the API
  // then reports an error.
  service_->set_method("ListBoreholes", gone);
  EXPECT_EQ(take(api_list_boreholes(handle_, kParams)), "<null>");
  auto spans = capture->span_names();
  EXPECT_NE(std::find(spans.begin(), spans.end(), "list_boreholes"), spans.end());
  bool status_in_span = false, error_outside = false;
  for (const auto& e : capture->events()) {
    // Each matching event overwrites its flag, so the verdict comes from the last one: the status
    // event must be inside the operation's span, the API's error event outside every span.
    if (e.target == "zud_adevoded_client" && !e.field("status").empty()) status_in_span = e.span == "list_boreholes";
    if (e.target == "zud_adevoded_api::error") error_outside = e.span.empty();
  }
  EXPECT_TRUE(status_in_span);
  EXPECT_TRUE(error_outside);
}

// Fails with its own Error at the message numbered `fail_at` (from 1), or in
// finish when that is 0.
struct FailingCollector {
  using Value = int;
  int seen = 0;
  int fail_at = 0;
  std::optional<zud::client::Error> add(zud::proto::Borehole&&) {
    // seen counts from 1, so fail_at 2 stops at the second message, while 0 never matches here.
    if (++seen == fail_at) return zud::client::Error{zud::client::ErrorKind::Internal, "stopped at " + std::to_string(seen)};
    return std::nullopt;
  }
  zud::client::Result<int> finish() && {
    // With fail_at 0 every add passes and finish fails; any other value that is never reached lets
    // finish return the count.
    if (fail_at == 0) return zud::client::Error{zud::client::ErrorKind::NotFound, "finish failed"};
    return seen;
  }
};

TEST_F(FrameWithService, ACollectorErrorEndsTheCallAndIsItsResult) {
  zud::test::MethodScenario many;
  // Fifty messages that differ only in their last byte, which cycles through 26 letters.
  for (int i = 0; i < 50; ++i) many.messages.push_back({std::string("\x0a\x01") + char('a' + i % 26), {}});
  service_->set_method("ListBoreholes", many);
  auto collect = [&](int fail_at) {
    // Runs the collect call on the handle's runtime with a fresh collector, called directly rather
    // than through an api_* function, so the collector's own Error or value comes back as the
    // outcome.
    return zud::api::run_call_on_runtime(
        zud::api::handle_runtime(*handle_),
        zud::client::collect<zud::proto::methods::ListBoreholes>(zud::api::handle_client(*handle_), {},
                                                                 FailingCollector{0, fail_at}));
  };
  using Outcome = zud::client::Result<int>;
  EXPECT_EQ(collect(2), (Outcome{zud::client::Error{zud::client::ErrorKind::Internal, "stopped at 2"}}));
  EXPECT_EQ(collect(0), (Outcome{zud::client::Error{zud::client::ErrorKind::NotFound, "finish failed"}}));
  // 51 is past the 50 messages, so no add fails and finish returns the count 50.
  EXPECT_EQ(collect(51), Outcome{50});
  // The handle goes on serving calls after a stopped one.
  EXPECT_EQ(collect(51), Outcome{50});
}

TEST_F(FrameWithService, ACallFromARuntimeWorkerIsAFault) {
  service_->set_method("ListBoreholes", zud::test::MethodScenario{});
  // A last error from before stays as it was.
  ASSERT_EQ(api_create_client(nullptr, 0, nullptr, nullptr), nullptr);
  const std::string before = last_error();
  std::promise<std::pair<std::string, std::string>> done;
  ::testing::internal::CaptureStderr();
  // The API call is posted onto a runtime worker thread, where it must refuse, print the fault to
  // standard error and send nothing; the caller's last error stays as before.
  boost::asio::post(zud::api::handle_runtime(*handle_).executor(), [&] {
    std::string result = take(api_list_boreholes(handle_, kParams));
    done.set_value({result, last_error()});
  });
  // Blocks until the worker has run the call; the result and that thread's last error come back
  // through the promise.
  auto [result, error] = done.get_future().get();
  std::string stderr_text = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, "<null>");
  EXPECT_EQ(error, "<none>");  // the worker thread never had one
  EXPECT_EQ(last_error(), before);
  EXPECT_NE(stderr_text.find("Cannot start a runtime from within a runtime."), std::string::npos) << stderr_text;
  EXPECT_NE(stderr_text.find("Any { .. }\n"), std::string::npos);
  EXPECT_TRUE(service_->calls().empty());
}

TEST(ResultStep, WritesTheValueOrReportsTheFixedTexts) {
  auto strings = [](zud::json::Writer& out, const std::string& v) { out.string(v); };
  // The tab and the quotes are escaped, and the valid UTF-8 bytes are kept as they are.
  auto ok = encode_json_result(std::string("caf\xc3\xa9\t\"x\""), strings);
  ASSERT_TRUE(std::holds_alternative<char*>(ok));
  EXPECT_EQ(take(std::get<char*>(ok)), "\"caf\xc3\xa9\\t\\\"x\\\"\"");

  // An escaped NUL is fine; a raw one in the text is not.
  auto escaped = encode_json_result(std::string("a\0b", 3), strings);
  ASSERT_TRUE(std::holds_alternative<char*>(escaped));
  EXPECT_EQ(take(std::get<char*>(escaped)), "\"a\\u0000b\"");
  // Appending to the writer's buffer skips escaping, so the NUL lands in the text as is and the
  // result step rejects it with an Internal error.
  auto raw = encode_json_result(std::string("a\0b", 3),
                                [](zud::json::Writer& out, const std::string& v) { out.buffer().append(v); });
  ASSERT_TRUE(std::holds_alternative<Error>(raw));
  EXPECT_EQ(std::get<Error>(raw), (Error{ErrorKind::Internal, "Nul byte in decoded json string."}));
  auto raw_value = encode_json_result(std::string("\"a\0b\"", 5),
                                      [](zud::json::Writer& out, const std::string& v) { out.raw_value(v); });
  ASSERT_TRUE(std::holds_alternative<Error>(raw_value));
  EXPECT_EQ(std::get<Error>(raw_value), (Error{ErrorKind::Internal, "Nul byte in decoded json string."}));

  // A writer callback that returns false is reported as an Internal error, not as a result.
  auto failing = encode_json_result(1, [](zud::json::Writer&, const int&) { return false; });
  ASSERT_TRUE(std::holds_alternative<Error>(failing));
  EXPECT_EQ(std::get<Error>(failing), (Error{ErrorKind::Internal, "Error decoding value to json string."}));

  // A long result grows past the first 128 bytes and comes back whole.
  std::string big(1000, 'z');
  auto grown = encode_json_result(big, strings);
  ASSERT_TRUE(std::holds_alternative<char*>(grown));
  EXPECT_EQ(take(std::get<char*>(grown)), "\"" + big + "\"");
}

}  // namespace
