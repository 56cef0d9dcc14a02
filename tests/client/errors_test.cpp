// The client's error record: its debug text as the log shows it, and the
// errors made from a call's status or an internal failure, each logged.
#include <gtest/gtest.h>

#include <string>

#include "support/capture.hpp"
#include "zud/client/error.hpp"

using zud::client::Error;
using zud::client::ErrorKind;

namespace {

TEST(DebugText, QuotesLikeTheLogShowsIt) {
  struct Case {
    std::string message;
    std::string debug;
  } cases[] = {
      {"params is a nullptr", R"(Error { kind: InvalidArgument, message: "params is a nullptr" })"},
      {std::string("t\tr\rn\n0\0q\"b\\", 12),
       R"(Error { kind: InvalidArgument, message: "t\tr\rn\n0\0q\"b\\" })"},
      {"\x01\x1b\x7f", R"(Error { kind: InvalidArgument, message: "\u{1}\u{1b}\u{7f}" })"},
      {"caf\xc3\xa9 '/'", R"(Error { kind: InvalidArgument, message: "café '/'" })"},
      {"\xc2\x85\xe2\x80\x8b", R"(Error { kind: InvalidArgument, message: "\u{85}\u{200b}" })"},
  };
  for (const auto& c : cases) {
    // Every case uses the same kind, so only the quoting of the message varies between the
    // expected strings.
    EXPECT_EQ(zud::client::debug_text(Error{ErrorKind::InvalidArgument, c.message}), c.debug);
  }
}

// Among the listed codes, 3 maps to InvalidArgument, 5 to NotFound, and each other code to
// Internal, with the status message carried over unchanged.
TEST(ClientErrors, StatusMapping) {
  using zar_ovadevi_zizezi::Status;
  using zar_ovadevi_zizezi::StatusCode;
  struct Case {
    int code;
    ErrorKind kind;
  } cases[] = {{3, ErrorKind::InvalidArgument}, {5, ErrorKind::NotFound}, {0, ErrorKind::Internal},
               {2, ErrorKind::Internal},        {4, ErrorKind::Internal}, {7, ErrorKind::Internal},
               {14, ErrorKind::Internal},       {16, ErrorKind::Internal}};
  for (const auto& c : cases) {
    auto e = zud::client::map_status_to_error(Status{static_cast<StatusCode>(c.code), "no such borehole", {}, {}});
    EXPECT_EQ(e, (Error{c.kind, "no such borehole"})) << c.code;
  }
  // The capture starts only here, so the single expected event comes from the call on the next
  // line and not from the eight mapping calls above.
  zud::testing::ScopedCapture capture;
  auto e = zud::client::map_status_to_error(Status{StatusCode::NotFound, "", "\x01", {{"k", "v"}}});
  EXPECT_EQ(e, (Error{ErrorKind::NotFound, ""}));
  auto events = capture->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "zud_adevoded_client");
  // The logged status holds the code's name and the key from the fourth Status field, so the log
  // shows more of the status than the error's message, which is empty here.
  EXPECT_NE(events[0].field("status").find("NotFound"), std::string::npos);
  EXPECT_NE(events[0].field("status").find("\"k\""), std::string::npos);
}

// An OS error's message is its description followed by "(os error N)"; a custom IoError's message
// is its text alone.
TEST(ClientErrors, InternalErrorForms) {
  zud::testing::ScopedCapture capture;
  EXPECT_EQ(zud::client::make_internal_error("Missing base chunk"),
            (Error{ErrorKind::Internal, "Missing base chunk"}));
  EXPECT_EQ(zud::client::make_internal_error(zud::client::IoError::from_os(2)).message,
            "No such file or directory (os error 2)");
  EXPECT_EQ(zud::client::make_internal_error(zud::client::IoError::custom("failed to write whole buffer")).message,
            "failed to write whole buffer");
  auto events = capture->events();
  // Each of the three calls logs one event in call order, so events[1] belongs to the OS error.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].field("error"), "No such file or directory (os error 2)");
}

}  // namespace
