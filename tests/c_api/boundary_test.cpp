// What every C boundary function shares: the error JSON text, the calling
// thread's last error, the fault guard and the reading of string arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "lib/boundary.hpp"
#include "support/api_text.hpp"
#include "support/capture.hpp"
#include "zud/json/escape.hpp"
#include "zud_adevoded_api.h"

using zud::api::Error;
using zud::api::ErrorKind;
using zud::testing::last_error;

namespace {

TEST(ErrorJson, EscapesExactly) {
  struct Case {
    std::string message;
    std::string json;
  } cases[] = {
      {"", R"({"kind":"Internal","message":""})"},
      {"a\"b\\c\nd", R"({"kind":"Internal","message":"a\"b\\c\nd"})"},
      {"\b\f\r\t", R"({"kind":"Internal","message":"\b\f\r\t"})"},
      {std::string("x\x01y\x1b", 4), R"({"kind":"Internal","message":"x\u0001y\u001b"})"},
      {std::string("nul\0end", 7), R"({"kind":"Internal","message":"nul\u0000end"})"},
      {"/ \x7f caf\xc3\xa9", "{\"kind\":\"Internal\",\"message\":\"/ \x7f caf\xc3\xa9\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zud::api::error_json(Error{ErrorKind::Internal, c.message}), c.json);
  }
  // The kind field carries the ErrorKind's name exactly as the enumerator is spelled.
  EXPECT_EQ(zud::api::error_json(Error{ErrorKind::NotFound, "x"}), R"({"kind":"NotFound","message":"x"})");
  EXPECT_EQ(zud::api::error_json(Error{ErrorKind::InvalidArgument, "x"}),
            R"({"kind":"InvalidArgument","message":"x"})");
}

TEST(LastError, PerThreadReplacedAndKeptAfterSuccess) {
  std::string other_before, other_after;
  std::thread t([&] {
    other_before = last_error();
    zud::api::set_last_error(Error{ErrorKind::NotFound, "other thread"});
    other_after = last_error();
  });
  t.join();
  EXPECT_EQ(other_before, "<none>");
  EXPECT_EQ(other_after, R"({"kind":"NotFound","message":"other thread"})");
  EXPECT_EQ(last_error(), "<none>");

  zud::api::set_last_error(Error{ErrorKind::Internal, "first"});
  zud::api::set_last_error(Error{ErrorKind::InvalidArgument, "second"});
  EXPECT_EQ(last_error(), R"({"kind":"InvalidArgument","message":"second"})");

  // A success (here: a guarded body that returns a value) leaves it in place.
  auto ok = zud::api::fault_guard("test", [] { return 7; });
  EXPECT_EQ(ok, 7);
  // fault_guard passed the body's value through and left the slot untouched, so a stored error
  // does not mean the most recent call failed.
  EXPECT_EQ(last_error(), R"({"kind":"InvalidArgument","message":"second"})");
}

// Recording an error also emits exactly one Error-level log event. Its message is the Debug-style
// rendering of the Error, not the JSON text.
TEST(LastError, RecordingLogsTheDebugText) {
  zud::testing::ScopedCapture capture;
  zud::api::set_last_error(Error{ErrorKind::InvalidArgument, "params is a nullptr"});
  auto events = capture->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, zur_erovur::Level::Error);
  EXPECT_EQ(events[0].target, "zud_adevoded_api::error");
  EXPECT_EQ(events[0].field("message"), R"(Error { kind: InvalidArgument, message: "params is a nullptr" })");
}

// fault_guard turns a thrown Fault or any other thrown value into a null return and a report on
// stderr. It does not write the last-error slot. A throw of a non-Fault value is reported with the
// fixed text checked below.
TEST(FaultGuard, CatchesWithoutTouchingTheSlot) {
  zud::api::set_last_error(Error{ErrorKind::Internal, "kept"});
  ::testing::internal::CaptureStderr();
  char* r = zud::api::fault_guard("api_test", []() -> char* { throw zud::api::Fault("broken invariant"); });
  const char* p = zud::api::fault_guard("api_test", []() -> const char* { throw 42; });
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(err.find("broken invariant"), std::string::npos);
  EXPECT_NE(err.find("Any { .. }\n"), std::string::npos);
  EXPECT_EQ(last_error(), R"({"kind":"Internal","message":"kept"})");
}

// A null pointer and invalid UTF-8 both become InvalidArgument errors whose message starts with
// the argument name passed in. Valid input, including the empty string, comes back as a view equal
// to the input bytes.
TEST(ReadCString, NullInvalidUtf8AndValid) {
  auto null = zud::api::read_c_string_argument(nullptr, "host");
  ASSERT_TRUE(std::holds_alternative<Error>(null));
  EXPECT_EQ(std::get<Error>(null), (Error{ErrorKind::InvalidArgument, "host is a nullptr"}));

  // Each string must be rejected as a whole, even when valid bytes come before the bad ones.
  for (const char* bad : {"\xff", "ab\xc3", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80"}) {
    auto r = zud::api::read_c_string_argument(bad, "params");
    ASSERT_TRUE(std::holds_alternative<Error>(r)) << bad;
    EXPECT_EQ(std::get<Error>(r).message, "params contains invalid UTF-8");
  }
  for (const char* good : {"", "caf\xc3\xa9", "\xf0\x9f\x98\x80", "\xef\xbf\xbf"}) {
    auto r = zud::api::read_c_string_argument(good, "params");
    ASSERT_TRUE(std::holds_alternative<std::string_view>(r)) << good;
    EXPECT_EQ(std::get<std::string_view>(r), good);
  }
}

// Freeing a null string must do nothing; the test passes if the call returns without crashing.
TEST(FreeString, NullIsIgnored) { api_free_string(nullptr); }

}  // namespace
