// api_create_client / api_destroy_client against a real gRPC server.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "mini_server.hpp"
#include "support/capture.hpp"
#include "zud_adevoded_api.h"

#include <algorithm>

namespace {

using channel_test::MiniServer;
using channel_test::Pki;

// Threads of our runtimes, by the name their workers carry.
std::size_t thread_count() {
  // A thread counts only when the first line of its comm file is exactly "zud-runtime", so only
  // the library's runtime workers are counted, not test or gRPC threads. Directory entries without
  // a readable comm file fail getline and are skipped.
  std::size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name) && name == "zud-runtime") ++n;
    }
    closedir(d);
  }
  return n;
}

// Established TCP connections of this machine towards `port` (the client ends).
std::size_t connections_to(int port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  // Skips the header line of /proc/net/tcp.
  std::getline(tcp, line);
  std::size_t n = 0;
  while (std::getline(tcp, line)) {
    std::istringstream in(line);
    std::string slot, local, remote, state;
    in >> slot >> local >> remote >> state;
    const auto colon = remote.find(':');
    // The port after the colon is hex: a remote "0100007F:1F90" gives 0x1F90 = 8080. State "01" is
    // ESTABLISHED, so sockets in closing states are not counted.
    if (colon != std::string::npos && std::stoi(remote.substr(colon + 1), nullptr, 16) == port && state == "01") ++n;
  }
  return n;
}

// Maps a null last error to an empty string so it can be compared with EXPECT_EQ.
std::string last_error() {
  const char* e = api_last_error();
  return e == nullptr ? std::string() : std::string(e);
}

class HandleTest : public ::testing::Test {
 protected:
  // One PKI and one server are shared by every test in the suite, so the port stays fixed across
  // tests.
  static void SetUpTestSuite() {
    pki_ = new Pki();
    server_ = new MiniServer(*pki_);
  }
  // Deleted in reverse order of creation; deleting the Pki also removes its temporary directory.
  static void TearDownTestSuite() {
    delete server_;
    delete pki_;
  }
  static Pki* pki_;
  static MiniServer* server_;
};
Pki* HandleTest::pki_ = nullptr;
MiniServer* HandleTest::server_ = nullptr;

TEST_F(HandleTest, CreatesAndDestroysWithoutLeakingThreadsOrDescriptors) {
  // One round first, so that lazily made process-wide state exists.
  ClientHandle* first = api_create_client("localhost", server_->port(), pki_->ca_pem.c_str(), nullptr);
  ASSERT_NE(first, nullptr) << last_error();
  api_destroy_client(first);
  // The baseline is taken after one full create and destroy, so lazily created process-wide
  // threads are not mistaken for leaks.
  const std::size_t threads = thread_count();
  ASSERT_EQ(connections_to(server_->port()), 0u);
  for (int i = 0; i < 20; ++i) {
    ClientHandle* h = api_create_client("localhost", server_->port(), pki_->ca_pem.c_str(), "{\"type\":\"no_proxy\"}");
    ASSERT_NE(h, nullptr) << last_error();
    // While a handle is alive, more runtime threads exist than at baseline.
    EXPECT_GT(thread_count(), threads);
    // Exactly one established connection exists right after creation, so creating a handle
    // connects eagerly.
    EXPECT_EQ(connections_to(server_->port()), 1u);
    api_destroy_client(h);
    // Checked immediately after destroy, with no wait, so destruction closes the connection before
    // it returns.
    EXPECT_EQ(connections_to(server_->port()), 0u);
  }
  // After 20 rounds the thread count is back to the baseline, so no runtime threads leak.
  EXPECT_EQ(thread_count(), threads);
  // Destroying a null handle must be accepted without a crash.
  api_destroy_client(nullptr);
}

TEST_F(HandleTest, ArgumentFailuresComeBeforeAnyRuntime) {
  struct Case {
    const char* name;
    const char* host;
    const char* cert;
    const char* proxy;
    std::string error;
  };
  // Each case fails validation, and the error text is JSON with kind and message. An empty proxy
  // string is treated as bad JSON, unlike a null proxy; JSON followed by a stray comma is also
  // rejected.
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
  const std::size_t threads = thread_count();
  for (const auto& c : cases) {
    // Port 1 is never dialed because the arguments fail first.
    EXPECT_EQ(api_create_client(c.host, 1, c.cert, c.proxy), nullptr) << c.name;
    EXPECT_EQ(last_error(), c.error) << c.name;
    // Every argument failure happens before any runtime thread is started.
    EXPECT_EQ(thread_count(), threads) << c.name;
  }
}

// Failures after argument checks report kind "Internal" with only the top-level message and no
// cause chain. Port 0 and an empty host both give "transport error"; a missing certificate file
// names its path.
TEST_F(HandleTest, ChannelFailuresGiveTheTopLevelTextOnly) {
  struct Case {
    const char* name;
    const char* host;
    int port;
    std::string cert;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"port 0", "localhost", 0, pki_->ca_pem, "transport error"},
      {"empty host", "", server_->port(), pki_->ca_pem, "transport error"},
      {"missing certificate file", "localhost", server_->port(), pki_->dir + "/missing.pem",
       "Could not read certificate: " + pki_->dir + "/missing.pem"},
  };
  const std::size_t threads = thread_count();
  for (const auto& c : cases) {
    EXPECT_EQ(api_create_client(c.host, static_cast<std::uint16_t>(c.port), c.cert.c_str(), nullptr), nullptr) << c.name;
    EXPECT_EQ(last_error(), R"({"kind":"Internal","message":")" + c.message + "\"}") << c.name;
    EXPECT_EQ(thread_count(), threads) << c.name;
  }
}

// Six threads each create and destroy three clients at once, so 6 × 3 = 18 creations must all
// succeed. Destroy is called even when creation returned null.
TEST_F(HandleTest, ManyClientsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> created{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) {
        ClientHandle* h = api_create_client("127.0.0.1", server_->port(), pki_->ca_pem.c_str(), nullptr);
        if (h != nullptr) ++created;
        api_destroy_client(h);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(created.load(), 18);
}

}  // namespace

#include "zud/client/borehole_client.hpp"

namespace {

TEST_F(HandleTest, ConstructorRunsInsideTheNewSpanAndLogsTheChosenProxy) {
  zud::testing::ScopedCapture capture;
  auto runtime = zar_ovadevi_zizezi::Runtime::create(1).value();
  auto result = zud::client::run_new_on_runtime(runtime, "localhost", static_cast<std::uint16_t>(server_->port()),
                                                pki_->ca_pem, zar_ovadevi_zizezi::Tunnel{"bad host", std::nullopt},
                                                /*init_telemetry=*/false);
  // The Tunnel's "bad host" makes construction fail with "invalid uri character". The "Use a
  // proxy" event must still be logged, and inside the "new" span.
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
