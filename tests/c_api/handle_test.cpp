// api_create_client / api_destroy_client against the local test service.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/api_text.hpp"
#include "support/bounded_wait.hpp"
#include "support/capture.hpp"
#include "support/certs.hpp"
#include "support/proc_self.hpp"
#include "support/service.hpp"
#include "zud/client/borehole_client.hpp"
#include "zud_adevoded_api.h"

namespace {

using namespace std::chrono_literals;
using zud::testing::error_json;
using zud::testing::descriptor_count;
using zud::testing::last_error;
using zud::testing::runtime_thread_count;
using zud::testing::socket_count;

// Waits (bounded) until `value()` equals `expected`, and returns the last value seen:
// closes and thread exits finish asynchronously, the more so on a loaded machine.
std::size_t settles_at(std::size_t expected, const std::function<std::size_t()>& value) {
  std::size_t seen = value();
  // seen is overwritten on every poll, so the value returned is the last count observed, even when
  // the wait ends without reaching expected.
  zud::testing::eventually([&] { return (seen = value()) == expected; });
  return seen;
}

// The same for a count that must not grow: one still closing when the baseline
// was taken may be gone later.
std::size_t settles_at_most(std::size_t limit, const std::function<std::size_t()>& value) {
  std::size_t seen = value();
  // As above, but any count at or below the limit ends the wait.
  zud::testing::eventually([&] { return (seen = value()) <= limit; });
  return seen;
}


// The service runs as a process of its own, so that every socket and descriptor
// of this process belongs to the clients under test.
class HandleTest : public ::testing::Test {
 protected:
  // Built once for the whole suite. The PKI supplies the CA certificate that clients are given,
  // and the service process is started with the PKI's localhost member.
  static void SetUpTestSuite() {
    pki_ = new zud::testing::TestPki();
    server_ = new zud::testing::ServiceProcess(pki_->localhost);
  }
  static void TearDownTestSuite() {
    // The service is deleted before the PKI it was started with.
    delete server_;
    delete pki_;
  }
  static zud::testing::TestPki* pki_;
  static zud::testing::ServiceProcess* server_;
};
zud::testing::TestPki* HandleTest::pki_ = nullptr;
zud::testing::ServiceProcess* HandleTest::server_ = nullptr;

// Leak check. Socket and thread counts are taken before any client exists, and one warm-up round
// must return to them. Only then is the descriptor baseline taken, and twenty more rounds must
// each return to all three.
TEST_F(HandleTest, CreatesAndDestroysWithoutLeakingThreadsOrDescriptors) {
  const std::size_t sockets = socket_count();
  const std::size_t threads = runtime_thread_count();
  // One round first, so that lazily made process-wide state exists.
  ClientHandle* first = api_create_client("localhost", server_->port(), pki_->ca.certificate.c_str(), nullptr);
  ASSERT_NE(first, nullptr) << last_error();
  api_destroy_client(first);
  ASSERT_EQ(settles_at(sockets, socket_count), sockets);
  ASSERT_EQ(settles_at(threads, runtime_thread_count), threads);
  // Taken after the warm-up, so descriptors kept open for process-wide state are not counted as
  // leaks.
  const std::size_t descriptors = descriptor_count();
  for (int i = 0; i < 20; ++i) {
    ClientHandle* h =
        api_create_client("localhost", server_->port(), pki_->ca.certificate.c_str(), "{\"type\":\"no_proxy\"}");
    ASSERT_NE(h, nullptr) << last_error();
    // While a handle is alive it owns extra runtime threads and exactly one socket beyond the
    // baseline.
    EXPECT_GT(runtime_thread_count(), threads);
    EXPECT_EQ(socket_count(), sockets + 1) << "round " << i;  // the one connection
    api_destroy_client(h);
    ASSERT_EQ(settles_at(sockets, socket_count), sockets) << "round " << i;
    ASSERT_LE(settles_at_most(descriptors, descriptor_count), descriptors) << "round " << i;
  }
  EXPECT_EQ(settles_at(threads, runtime_thread_count), threads);
  // Destroying a null handle is ignored.
  api_destroy_client(nullptr);
}

// Every case fails during argument checks, so the runtime thread count must stay unchanged and the
// port value of 1 is never used. The proxy text must parse completely as the expected JSON: an
// empty text and a trailing comma get the same message.
TEST_F(HandleTest, ArgumentFailuresComeBeforeAnyRuntime) {
  struct Case {
    const char* name;
    const char* host;
    const char* cert;
    const char* proxy;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"null host", nullptr, nullptr, nullptr, R"({"kind":"InvalidArgument","message":"host is a nullptr"})"},
      {"bad host", "\xff", nullptr, nullptr, R"({"kind":"InvalidArgument","message":"host contains invalid UTF-8"})"},
      {"bad cert", "localhost", "\xc3", nullptr,
       R"({"kind":"InvalidArgument","message":"cert_file contains invalid UTF-8"})"},
      {"bad proxy text", "localhost", nullptr, "\xc3",
       R"({"kind":"InvalidArgument","message":"proxy contains invalid UTF-8"})"},
      {"trailing comma", "localhost", nullptr, "{\"type\":\"no_proxy\"},",
       R"({"kind":"InvalidArgument","message":"proxy has an unexpected JSON format"})"},
      {"empty proxy", "localhost", nullptr, "",
       R"({"kind":"InvalidArgument","message":"proxy has an unexpected JSON format"})"},
  };
  const std::size_t threads = runtime_thread_count();
  for (const auto& c : cases) {
    EXPECT_EQ(api_create_client(c.host, 1, c.cert, c.proxy), nullptr) << c.name;
    EXPECT_EQ(last_error(), c.error) << c.name;
    EXPECT_EQ(runtime_thread_count(), threads) << c.name;
  }
}

// These arguments pass the checks but fail when the channel is built. The JSON carries kind
// Internal and only the top-level error text, and no runtime threads may outlive the failed call.
TEST_F(HandleTest, ChannelFailuresGiveTheTopLevelTextOnly) {
  struct Case {
    const char* name;
    const char* host;
    int port;
    std::string cert;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"port 0", "localhost", 0, pki_->ca.certificate, "transport error"},
      {"empty host", "", server_->port(), pki_->ca.certificate, "transport error"},
      {"missing certificate file", "localhost", server_->port(), pki_->dir.file("missing.pem"),
       "Could not read certificate: " + pki_->dir.file("missing.pem")},
  };
  const std::size_t threads = runtime_thread_count();
  for (const auto& c : cases) {
    EXPECT_EQ(api_create_client(c.host, static_cast<std::uint16_t>(c.port), c.cert.c_str(), nullptr), nullptr) << c.name;
    EXPECT_EQ(last_error(), error_json("Internal", c.message)) << c.name;
    EXPECT_EQ(runtime_thread_count(), threads) << c.name;
  }
}

TEST_F(HandleTest, ManyClientsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> created{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) {
        ClientHandle* h = api_create_client("127.0.0.1", server_->port(), pki_->ca.certificate.c_str(), nullptr);
        if (h != nullptr) ++created;
        api_destroy_client(h);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(created.load(), 18);
}

// Calls the constructor directly on a one-thread runtime with a tunnel whose host is not a valid
// URI. The call fails with the URI parser's message. Even so, a span named "new" must have been
// opened, and the proxy choice must have been logged inside that span.
TEST_F(HandleTest, ConstructorRunsInsideTheNewSpanAndLogsTheChosenProxy) {
  zud::testing::ScopedCapture capture;
  auto runtime = zar_ovadevi_zizezi::Runtime::create(1).value();
  auto result = zud::client::run_new_on_runtime(runtime, "localhost", static_cast<std::uint16_t>(server_->port()),
                                                pki_->ca.certificate, zar_ovadevi_zizezi::Tunnel{"bad host", std::nullopt},
                                                /*init_telemetry=*/false);
  ASSERT_TRUE(std::holds_alternative<zud::client::Error>(result));
  EXPECT_EQ(std::get<zud::client::Error>(result).message, "invalid uri character");
  const auto names = capture->span_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "new"), names.end());
  bool logged = false;
  for (const auto& e : capture->events()) {
    if (e.message == "Use a proxy") {
      logged = true;
      EXPECT_EQ(e.span, "new");
    }
  }
  EXPECT_TRUE(logged);
}

}  // namespace
