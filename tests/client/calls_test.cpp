// Calls end to end against the test service: statuses, the message size
// limit, broken streams, lost servers, concurrency and clean teardown.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "common.hpp"
#include "support/proc_self.hpp"
#include "support/process.hpp"
#include "support/proxies.hpp"
#include "support/test_bytes.hpp"

namespace integration {
namespace {

using namespace std::chrono_literals;
using zud::client::Error;
using zud::client::ErrorKind;
using zud::test::Ending;
using zud::test::MethodScenario;

class Calls : public ::testing::Test {
 protected:
  // Each test gets its own TLS service with the localhost certificate and one client trusting the
  // test CA; a failed assert here ends the test before its body runs.
  void SetUp() override {
    service_ = zud::testing::start_tls_service(pki().localhost);
    client_ = create("localhost", service_->port(), pki().ca.certificate);
    ASSERT_TRUE(client_) << last_error();
  }
  // Replaces the scenario of one method: each message is sent without delay, then the call ends
  // with the given status code and text (0 and empty by default).
  void set(const char* method, std::vector<std::string> messages, int code = 0, std::string message = {}) {
    MethodScenario sc;
    for (auto& m : messages) sc.messages.push_back({std::move(m), 0ms});
    sc.code = code;
    sc.message = std::move(message);
    service_->set_method(method, sc);
  }
  std::unique_ptr<zud::test::TestService> service_;
  Client client_;
};

// A result that is not an error becomes a sentinel Internal error, so a comparison fails with a
// readable value instead of throwing from std::get.
Error error_of(const std::variant<std::uint64_t, Error>& r) {
  return std::holds_alternative<Error>(r) ? std::get<Error>(r) : Error{ErrorKind::Internal, "<no error>"};
}

TEST_F(Calls, StatusCodesMapToErrorKinds) {
  struct Case {
    int code;
    std::string message;
    Error expected;
  } cases[] = {
      {3, "bad filter", {ErrorKind::InvalidArgument, "bad filter"}},
      {5, "no such borehole", {ErrorKind::NotFound, "no such borehole"}},
      {14, "service down", {ErrorKind::Internal, "service down"}},
      {5, "", {ErrorKind::NotFound, ""}},
      {13, "na\xc3\xafve 100% \"quoted\"", {ErrorKind::Internal, "na\xc3\xafve 100% \"quoted\""}},
      // Sent as "no such%FF" and "caf%C3 %E2%82"; invalid UTF-8 becomes U+FFFD.
      {5, "no such\xff", {ErrorKind::NotFound, "no such\xef\xbf\xbd"}},
      {3, "caf\xc3 \xe2\x82", {ErrorKind::InvalidArgument, "caf\xef\xbf\xbd \xef\xbf\xbd"}},
  };
  // Each case runs on both call shapes; the table maps 3 to InvalidArgument, 5 to NotFound, and 13
  // and 14 to Internal, with the text carried through.
  for (const auto& c : cases) {
    set("GetBoreholeCount", {}, c.code, c.message);
    EXPECT_EQ(error_of(count(*client_)), c.expected) << c.code;
    set("ListBoreholes", {}, c.code, c.message);
    auto listed = list(*client_);
    // A stream that ended without an error stops the test here, since the next line dereferences
    // the optional.
    ASSERT_TRUE(listed.error.has_value()) << c.code;
    EXPECT_EQ(*listed.error, c.expected) << c.code;
  }
}

TEST_F(Calls, FourMebibytesAreAcceptedOneByteMoreIsNot) {
  // 4194304 is 4 × 1024 × 1024; the expected text names a message one byte over it.
  const Error too_large{ErrorKind::Internal,
                        "Error, decoded message length too large: found 4194305 bytes, the limit is: 4194304 bytes"};
  set("GetBoreholeCount", {zud::test::padding_message(4194304)});
  auto exact = count(*client_);
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(exact)) << error_of(exact).message;
  // An accepted padding message is expected to decode with the count left at 0.
  EXPECT_EQ(std::get<std::uint64_t>(exact), 0u);

  set("GetBoreholeCount", {zud::test::padding_message(4194305)});
  EXPECT_EQ(error_of(count(*client_)), too_large);
  set("ListBoreholes", {borehole("B1"), zud::test::padding_message(4194305), borehole("B2")});
  auto listed = list(*client_);
  EXPECT_EQ(listed.ids, std::vector<std::string>{"B1"});
  EXPECT_EQ(listed.error, too_large);
  // The connection stays usable.
  set("GetBoreholeCount", {count_message(3)});
  EXPECT_TRUE(std::holds_alternative<std::uint64_t>(count(*client_)));
}

TEST_F(Calls, UnaryWithoutMessageAndEmptyStreams) {
  const Error missing{ErrorKind::Internal, "Missing response message."};
  // With and without initial headers the service ends with status 0 and sends nothing: a unary
  // call needs one message, a stream may be empty.
  for (bool headers_first : {false, true}) {
    MethodScenario sc;
    sc.send_initial_metadata = headers_first;
    service_->set_method("GetBoreholeCount", sc);
    EXPECT_EQ(error_of(count(*client_)), missing) << headers_first;
    service_->set_method("ListBoreholes", sc);
    auto listed = list(*client_);
    EXPECT_TRUE(listed.ids.empty());
    EXPECT_FALSE(listed.error.has_value()) << headers_first;
  }
  // Further messages after the first one of a unary answer are read and dropped.
  set("GetBoreholeCount", {count_message(1), count_message(2)});
  auto n = count(*client_);
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(n));
  // Only the first message counts, so 1 rather than 2.
  EXPECT_EQ(std::get<std::uint64_t>(n), 1u);
}

TEST_F(Calls, StreamEndingInAnErrorKeepsTheMessagesBefore) {
  set("ListBoreholes", {borehole("B1"), borehole("B2")}, 5, "gone");
  auto listed = list(*client_);
  EXPECT_EQ(listed.ids, (std::vector<std::string>{"B1", "B2"}));
  EXPECT_EQ(listed.error, (Error{ErrorKind::NotFound, "gone"}));
}

TEST_F(Calls, UndecodableAndCompressedMessagesAreInternalErrors) {
  // The second borehole's id announces five bytes and has two.
  set("ListBoreholes", {borehole("B1"), zud::testing::ld(1, "abcde").substr(0, 4)});
  // B1 decodes and is kept; the truncated message after it ends the stream.
  auto listed = list(*client_);
  EXPECT_EQ(listed.ids, std::vector<std::string>{"B1"});
  ASSERT_TRUE(listed.error.has_value());
  EXPECT_EQ(listed.error->kind, ErrorKind::Internal);
  EXPECT_FALSE(listed.error->message.empty());

  MethodScenario compressed;
  compressed.messages = {{count_message(5), 0ms}};
  // The service marks the message as compressed; the call must fail as Internal with a real error
  // text, not the sentinel.
  compressed.compress = true;
  service_->set_method("GetBoreholeCount", compressed);
  auto e = error_of(count(*client_));
  EXPECT_EQ(e.kind, ErrorKind::Internal);
  EXPECT_NE(e.message, "<no error>");
}

TEST_F(Calls, AbruptEndsFailTheCallAndTheNextCallReconnects) {
  // Each ending is followed by a count on the same client, which must give 9 whichever way the
  // stream was lost.
  for (Ending ending : {Ending::reset_stream, Ending::close_connection}) {
    MethodScenario sc;
    sc.messages = {{borehole("B1"), 0ms}};
    sc.ending = ending;
    service_->set_method("ListBoreholes", sc);
    auto listed = list(*client_);
    ASSERT_TRUE(listed.error.has_value()) << static_cast<int>(ending);
    EXPECT_EQ(listed.error->kind, ErrorKind::Internal);
    set("GetBoreholeCount", {count_message(9)});
    auto n = count(*client_);
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(n)) << error_of(n).message;
    EXPECT_EQ(std::get<std::uint64_t>(n), 9u);
  }
  // Only the closed connection costs a new one; the count after the reset stream reuses the
  // fixture's connection.
  EXPECT_EQ(service_->accepted_connections(), 2u);  // one reconnection after the dropped connection
}

TEST_F(Calls, ManyConcurrentCallsFromSeveralThreadsShareOneConnection) {
  set("ListBoreholes", {borehole("B1"), borehole("B2"), borehole("B3")});
  set("GetBoreholeCount", {count_message(11)});
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  // 8 threads of 25 calls make 200; even t + i lists and odd counts, so both kinds interleave on
  // every thread.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        if ((t + i) % 2 == 0) {
          auto l = list(*client_);
          // A list counts as good only if it ended cleanly with exactly the three boreholes.
          good += !l.error && l.ids.size() == 3;
        } else {
          auto n = count(*client_);
          good += std::holds_alternative<std::uint64_t>(n) && std::get<std::uint64_t>(n) == 11;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 200);
  // All 200 calls went over the fixture client's single connection.
  EXPECT_EQ(service_->accepted_connections(), 1u);
}

TEST_F(Calls, ManyClientsAtOnce) {
  set("GetBoreholeCount", {count_message(4)});
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  // 12 threads each create their own client and make 5 counts, 60 in all; a thread whose creation
  // fails returns early and the total falls short.
  for (int t = 0; t < 12; ++t) {
    threads.emplace_back([&] {
      auto c = create("localhost", service_->port(), pki().ca.certificate);
      if (!c) return;
      for (int i = 0; i < 5; ++i) good += std::holds_alternative<std::uint64_t>(count(*c));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 60);
  EXPECT_EQ(service_->accepted_connections(), 13u);  // the fixture's client and twelve more
}

TEST(ServerLoss, ServerKilledMidStreamFailsTheCallAndTheNextOneCannotConnect) {
  // A separate service process, so that it can be killed; HANG keeps the stream open after its two
  // messages.
  zud::testing::ServiceProcess service(pki().localhost, R"({"methods": [
      {"method": "ListBoreholes", "messages": [{"raw": "CgJCMQ=="}, {"raw": "CgJCMg=="}], "ending": "HANG"}]})");
  auto client = create("localhost", service.port(), pki().ca.certificate);
  ASSERT_TRUE(client) << last_error();
  Listed listed;
  std::promise<void> both_arrived;
  std::thread caller([&] {
    int arrived = 0;
    // The callback runs on the client's runtime and fulfils the promise at the second id, letting
    // the main thread kill the server while the call still waits.
    listed = list(*client, [&](const std::string&) {
      if (++arrived == 2) both_arrived.set_value();
    });
  });
  // Killed once the client holds both messages and the call hangs.
  if (both_arrived.get_future().wait_for(120s) != std::future_status::ready) ADD_FAILURE() << "the messages never came";
  service.process().kill_now();
  caller.join();
  EXPECT_EQ(listed.ids, (std::vector<std::string>{"B1", "B2"}));
  ASSERT_TRUE(listed.error.has_value());
  EXPECT_EQ(listed.error->kind, ErrorKind::Internal);

  auto next = count(*client);
  ASSERT_TRUE(std::holds_alternative<Error>(next));
  // With the process gone nothing accepts the reconnection, and the call fails with exactly this
  // text.
  EXPECT_EQ(std::get<Error>(next), (Error{ErrorKind::Internal, "Service was not ready: transport error"}));
}


TEST(Teardown, CreateAndDestroyInALoopLeaksNoThreadOrDescriptor) {
  zud::testing::ServiceProcess service(pki().localhost,
                                       R"({"methods": [{"method": "GetBoreholeCount", "messages": [{"raw": "CAE="}]}]})");
  auto proxy = zud::testing::ProxyServer::microsocks();
  std::string via_proxy =
      R"({"type":"proxy","socksv5":{"proxy_url":")" + proxy.uri("socks5") + "\"}}";
  // One client lifetime: create, one successful count, then destruction when the client leaves
  // scope; a failed assert returns only from the lambda.
  auto round = [&](const char* proxy_json) {
    auto client = create("localhost", service.port(), pki().ca.certificate, proxy_json);
    ASSERT_TRUE(client) << last_error();
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(count(*client)));
  };
  round(nullptr);  // process-wide state made lazily exists from here on
  round(via_proxy.c_str());
  // The baseline is counted after one direct and one proxied round, so state they create once is
  // part of it rather than a leak.
  const std::size_t threads = zud::testing::thread_count();
  const std::size_t fds = zud::testing::descriptor_count();
  // Odd rounds go through the SOCKS5 proxy, even ones connect directly.
  for (int i = 0; i < 15; ++i) round(i % 2 ? via_proxy.c_str() : nullptr);
  EXPECT_EQ(zud::testing::thread_count(), threads);
  EXPECT_EQ(zud::testing::descriptor_count(), fds);
  // Failed creations leave nothing behind either.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(create("localhost", zud::testing::pick_free_port(), pki().ca.certificate));
  EXPECT_EQ(zud::testing::thread_count(), threads);
  EXPECT_EQ(zud::testing::descriptor_count(), fds);
}

}  // namespace
}  // namespace integration
