// Every case of cases/*.cases through its api_* function, against the
// in-process test service over TLS.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "case_file.hpp"
#include "operations/operations.hpp"
#include "support/hex.hpp"
#include "support/process.hpp"
#include "support/service_suite.hpp"
#include "zud_adevoded_api.h"
#include "zud_adevoded_operations.h"
#include "zud_test_service/test_service.hpp"

namespace {

using zud::testing::OperationCase;

// One row of the catalogue; exactly one of with_params and plain is set, chosen by the form the
// catalogue gives the operation, and the test calls whichever is non-null.
struct Operation {
  std::string_view name;
  std::string_view method;
  char* (*with_params)(ClientHandle*, const char*);
  char* (*plain)(ClientHandle*);
};

// ZUD_ENTRY pastes the form token onto ZUD_ENTRY_, so an entry (op, PARAMS) becomes a row with
// api_op in with_params; method is the name the service records calls under and is scripted by.
#define ZUD_ENTRY_PARAMS(op) {#op, zud::api::ops::op::Method::name, &api_##op, nullptr},
#define ZUD_ENTRY_PLAIN(op) {#op, zud::api::ops::op::Method::name, nullptr, &api_##op},
#define ZUD_ENTRY(op, form) ZUD_ENTRY_##form(op)
constexpr Operation kOperations[] = {ZUD_OPERATIONS(ZUD_ENTRY)};

// Linear search by the case file's stem; null means the .cases file names no operation of the
// catalogue.
const Operation* find_operation(std::string_view name) {
  for (const auto& op : kOperations) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

using zud::testing::last_error;
using zud::testing::take;

// "0a 02 ff"
std::string hex(const std::string& bytes) { return zud::testing::hex(bytes, " "); }

// "0A 02  ff" -> "0a 02 ff"
std::string normal_hex(const std::string& text) {
  // Keeps only the hex digits, lowercased, then joins them in pairs: "0A 02  ff" gives the digits
  // "0a02ff" and then "0a 02 ff".
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += static_cast<char>(std::tolower(c));
  }
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 2) out += (i ? " " : "") + digits.substr(i, 2);
  return out;
}

class OperationCases : public zud::testing::ServiceSuite<::testing::TestWithParam<OperationCase>> {
 protected:
  // Cases that write files (the exports) write them relative to the current
  // directory: a fresh one for the suite.
  static void SetUpTestSuite() {
    // Both objects live on the heap in statics so they outlast every case of the suite; the
    // directory changes before the service and client start.
    previous_dir_ = new std::filesystem::path(std::filesystem::current_path());
    work_dir_ = new zud::testing::TempDir();
    std::filesystem::current_path(work_dir_->path());
    ServiceSuite::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    ServiceSuite::TearDownTestSuite();
    // The old directory comes back only after the service and handle are gone, the reverse of
    // setup.
    std::filesystem::current_path(*previous_dir_);
    delete work_dir_;
    delete previous_dir_;
  }

  static inline std::filesystem::path* previous_dir_ = nullptr;
  static inline zud::testing::TempDir* work_dir_ = nullptr;
};

TEST_P(OperationCases, GivesItsResultOrError) {
  const OperationCase& c = GetParam();
  SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + ": " + c.title);
  ASSERT_NE(handle_, nullptr) << last_error();
  const Operation* op = find_operation(c.operation);
  ASSERT_NE(op, nullptr) << "the catalogue has no operation " << c.operation;
  const std::string method(op->method);

  // Set when the case has no reply, so a call that reaches the service anyway gets an error status
  // instead of a scripted answer.
  zud::test::MethodScenario unexpected;
  unexpected.code = 2;
  unexpected.message = "the case expects no call";
  if (const auto* reply = c.section("reply")) {
    // The reply is one scenario entry; wrapping it in a methods array reuses the scenario parser,
    // and the two checks below insist it scripts this operation's method and nothing else.
    auto scenario = zud::test::parse_scenario_json(R"({"methods": [)" + *reply + "]}");
    ASSERT_EQ(scenario.methods.count(method), 1u) << "the reply must be one entry for " << method;
    ASSERT_EQ(scenario.methods.size(), 1u);
    service_->set_method(method, scenario.methods.begin()->second);
  } else {
    service_->set_method(method, unexpected);
  }
  // Calls from earlier cases are dropped so the checks below see only this case's call.
  service_->clear_calls();
  // A last error no operation gives, so that an expected error is this call's own.
  ASSERT_EQ(api_create_client(nullptr, 0, nullptr, nullptr), nullptr);

  std::string out;
  if (op->with_params != nullptr) {
    const std::string* params = c.section("params");
    ASSERT_NE(params, nullptr) << c.operation << " takes params";
    out = take(op->with_params(handle_, params->c_str()));
  } else {
    ASSERT_EQ(c.section("params"), nullptr) << c.operation << " takes no params";
    out = take(op->plain(handle_));
  }
  if (const auto* result = c.section("result")) {
    EXPECT_EQ(out, *result);
  } else {
    // A failed operation returns null, which take turns into "<null>"; the error text is then read
    // from the last error.
    EXPECT_EQ(out, "<null>");
    EXPECT_EQ(last_error(), *c.section("error"));
  }

  if (c.section("reply") == nullptr) {
    EXPECT_TRUE(service_->calls().empty()) << "the case has no reply but the call reached the service";
    return;
  }
  // The call may be recorded after the operation has returned, so this waits up to 30 seconds for
  // it.
  ASSERT_TRUE(service_->wait_for_calls(1, std::chrono::seconds(30)));
  auto calls = service_->calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].messages.size(), 1u);
  const std::string& sent = calls[0].messages[0];
  if (const auto* json = c.section("sent")) {
    // Both sides are compared as spaced hex so a mismatch shows byte by byte; the case's JSON is
    // encoded as this method's request to get the expected bytes.
    EXPECT_EQ(hex(sent), hex(zud::test::encode_request_json(method, *json))) << "sent " << *json;
  }
  if (const auto* bytes = c.section("sent-hex")) {
    EXPECT_EQ(hex(sent), normal_hex(*bytes));
  }
}

std::string case_name(const ::testing::TestParamInfo<OperationCase>& info) {
  return info.param.operation + "_line" + std::to_string(info.param.line);
}

// The case files are read while the tests are registered, so a malformed file throws before any
// test runs.
INSTANTIATE_TEST_SUITE_P(Cases, OperationCases, ::testing::ValuesIn(zud::testing::read_case_dir(ZUD_CASES_DIR)),
                         case_name);

}  // namespace
