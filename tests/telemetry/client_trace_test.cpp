// Trace export and trace-context injection through a real client: the local
// borehole test service sees the requests, an OTLP receiver built on the
// reference gRPC server receives the spans. Telemetry start-up runs once per
// process, so every test here must run in a process of its own (ctest runs
// each discovered test separately); run by hand, use --gtest_filter.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "lib/handle.hpp"
#include "otlp_trace.grpc.pb.h"
#include "support/api_text.hpp"
#include "support/bounded_wait.hpp"
#include "support/certs.hpp"
#include "support/loopback.hpp"
#include "support/proc_self.hpp"
#include "support/service.hpp"
#include "support/test_bytes.hpp"
#include "zud/proto/methods.hpp"
#include "zud_adevoded_api.h"
#include "zur_erovur/tracing.hpp"

namespace {

namespace pb = opentelemetry::proto::collector::trace::v1;
namespace net = zar_ovadevi_zizezi;
namespace proto = zud::proto;
using namespace std::chrono_literals;
using zur_erovur::Level;
using zur_erovur::Span;
using zud::testing::hex;

// Collects the spans and resource service names of every Export call but keeps the client metadata
// of only the latest one. The getters and wait_for read these under mutex_, and each Export
// notifies cv_ so that waiters check again.
class Receiver final : public pb::TraceService::Service {
 public:
  Receiver() {
    grpc::ServerBuilder builder;
    // Port 0 lets gRPC pick a free port and write it to port_ once BuildAndStart runs.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterService(this);
    server_ = builder.BuildAndStart();
  }
  // Gives in-flight exports two seconds to finish before the server stops.
  ~Receiver() override { server_->Shutdown(std::chrono::system_clock::now() + 2s); }

  grpc::Status Export(grpc::ServerContext* ctx, const pb::ExportTraceServiceRequest* req,
                      pb::ExportTraceServiceResponse*) override {
    std::lock_guard lock(mutex_);
    for (const auto& rs : req->resource_spans()) {
      for (const auto& attr : rs.resource().attributes())
        if (attr.key() == "service.name") service_names_.push_back(attr.value().string_value());
      for (const auto& ss : rs.scope_spans())
        for (const auto& s : ss.spans()) spans_.push_back(s);
    }
    // Cleared on each call so that metadata() describes a single export request.
    metadata_.clear();
    for (const auto& [k, v] : ctx->client_metadata()) {
      metadata_.emplace_back(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
      if (k == "user-agent") user_agent_ = metadata_.back().second;
    }
    cv_.notify_all();
    return grpc::Status::OK;
  }

  // Waits (bounded) until a span of this name has arrived.
  std::optional<pb::Span> wait_for(const std::string& name, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    std::optional<pb::Span> found;
    // Each wake rescans all spans and keeps the last one with the name; if the limit passes first,
    // the optional comes back empty.
    cv_.wait_for(lock, limit, [&] {
      for (const auto& s : spans_)
        if (s.name() == name) found = s;
      return found.has_value();
    });
    return found;
  }
  std::vector<pb::Span> spans() {
    std::lock_guard lock(mutex_);
    return spans_;
  }
  std::size_t span_count() {
    std::lock_guard lock(mutex_);
    return spans_.size();
  }
  std::vector<std::string> service_names() {
    std::lock_guard lock(mutex_);
    return service_names_;
  }
  std::string user_agent() {
    std::lock_guard lock(mutex_);
    return user_agent_;
  }
  // The metadata of the last export request, in the order received.
  std::vector<std::pair<std::string, std::string>> metadata() {
    std::lock_guard lock(mutex_);
    return metadata_;
  }
  int port() const { return port_; }

 private:
  int port_ = 0;
  std::unique_ptr<grpc::Server> server_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<pb::Span> spans_;
  std::vector<std::string> service_names_;
  std::string user_agent_;
  std::vector<std::pair<std::string, std::string>> metadata_;
};

// A collector that accepts TCP connections and never answers: it reads and
// drops what arrives and closes its end once the client has closed its own.
class SilentCollector {
 public:
  // listen_on_loopback is given port_ to fill and returns the listening descriptor, so port_ must
  // already be initialised.
  SilentCollector() : listener_(zud::testing::listen_on_loopback(port_, 64)) {
    thread_ = std::thread([this] { serve(); });
  }
  // serve sees stop_ within one 20 ms poll and closes its client descriptors before returning; the
  // listener is closed after the join.
  ~SilentCollector() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  std::size_t accepted() const { return accepted_; }

 private:
  void serve() {
    std::vector<pollfd> fds{{listener_, POLLIN, 0}};
    while (!stop_) {
      // The 20 ms timeout lets the loop notice stop_ without a separate wake-up descriptor.
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      // Walks the client descriptors from the end so that erasing index i leaves the earlier
      // indices valid; index 0 is the listener and is handled afterwards.
      for (std::size_t i = fds.size(); i-- > 1;) {
        if (fds[i].revents == 0) continue;
        char buf[4096];
        // Zero or an error means the peer closed or failed, so this side is closed too; any data
        // that arrives is dropped.
        if (::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) {
          ::close(fds[i].fd);
          fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      if (fds[0].revents & POLLIN) {
        const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          fds.push_back({c, POLLIN, 0});
          ++accepted_;
        }
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
  }

  std::uint16_t port_ = 0;  // before listener_, which sets it
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> accepted_{0};
  std::thread thread_;
};



// Returns the last value recorded under key, or "<absent>" when nothing matches, and counts the
// matches in *count when given. For example, two traceparent entries give the second value and a
// count of 2.
std::string metadata(const zud::test::RecordedCall& call, const std::string& key, int* count = nullptr) {
  std::string value = "<absent>";
  if (count) *count = 0;
  for (const auto& [k, v] : call.metadata)
    if (k == key) {
      value = v;
      if (count) ++*count;
    }
  return value;
}

// Lets Client release the handle through the C API.
struct HandleDeleter {
  void operator()(ClientHandle* h) const { api_destroy_client(h); }
};
using Client = std::unique_ptr<ClientHandle, HandleDeleter>;

class ClientTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    // used is a function-local static shared by every fixture instance, so only the first test in
    // a process proceeds.
    static bool used = false;
    if (used) GTEST_SKIP() << "telemetry starts once per process: run one test per process";
    used = true;
    // SetUp clears LOGGING and OPENTELEMETRY so that each test sets only the variables it
    // exercises. It also sets the batch delay to 50 ms so spans are exported soon.
    service_ = zud::testing::start_tls_service(pki_.localhost);
    zud::test::MethodScenario count;
    // GetBoreholeCount answers with one message whose field 1 is the varint 7, which the C API
    // test expects back as "7".
    count.messages.push_back({zud::testing::varint_field(1, 7), 0ms});
    service_->set_method("GetBoreholeCount", count);
    ::unsetenv("LOGGING");
    ::unsetenv("OPENTELEMETRY");
    ::setenv("OTEL_BSP_SCHEDULE_DELAY", "50", 1);
    ::setenv("NO_COLOR", "1", 1);
  }

  Client create() {
    Client c(api_create_client("localhost", service_->port(), pki_.ca.certificate.c_str(), nullptr));
    // EXPECT rather than ASSERT lets create return a null Client; every caller checks it.
    EXPECT_TRUE(c) << zud::testing::last_error();
    return c;
  }

  // GetBoreholeCount inside a span named like the operation, with a child span after it.
  void count_in_span(ClientHandle& client, net::Headers extra = {}) {
    // The span is entered before the call so the request runs inside it; the child span is made
    // after the call returns and so is not the request's context.
    Span span = Span::create(Level::Info, "zud_adevoded_client", "get_borehole_count");
    auto entered = span.enter();
    auto result = net::run_on_runtime(
        *client.runtime, [&]() -> boost::asio::awaitable<std::variant<std::string, net::Status>> {
          // extra goes out as request metadata next to whatever context the client adds.
          net::GrpcRequest request{proto::methods::GetBoreholeCount::path, {}, std::move(extra)};
          co_return co_await net::grpc_unary(client.client->service(), std::move(request));
        }());
    EXPECT_TRUE(std::holds_alternative<std::string>(result));
    Span child = Span::create(Level::Info, "zud_adevoded_client", "collect");
    auto inner = child.enter();
  }

  zud::testing::TestPki pki_;
  std::unique_ptr<zud::test::TestService> service_;
};

TEST_F(ClientTrace, OtlpReceiverGetsTheSpansWhoseIdsTheServiceSaw) {
  Receiver receiver;
  ::setenv("LOGGING", "zud_adevoded_client=info", 1);
  ::setenv("OPENTELEMETRY", ("otlp://127.0.0.1:" + std::to_string(receiver.port())).c_str(), 1);
  ::setenv("OTEL_SERVICE_NAME", "from-environment", 1);
  auto client = create();
  ASSERT_TRUE(client);
  count_in_span(*client);
  count_in_span(*client, {{"traceparent", "00-ffffffffffffffffffffffffffffffff-ffffffffffffffff-01"}});

  auto calls = service_->calls();
  ASSERT_EQ(calls.size(), 2u);
  const std::string traceparent = metadata(calls[0], "traceparent");
  ASSERT_TRUE(std::regex_match(traceparent, std::regex("00-[0-9a-f]{32}-[0-9a-f]{16}-01"))) << traceparent;
  EXPECT_EQ(metadata(calls[0], "tracestate"), "");
  int n = 0;
  // A caller-supplied traceparent is replaced, not duplicated: exactly one entry, with a value
  // other than the supplied one.
  EXPECT_NE(metadata(calls[1], "traceparent", &n), "00-ffffffffffffffffffffffffffffffff-ffffffffffffffff-01");
  EXPECT_EQ(n, 1);

  // Two operation spans and two child spans make up the four spans awaited.
  zud::testing::eventually([&] { return receiver.span_count() >= 4; });
  std::vector<std::string> operation_contexts;
  for (const auto& span : receiver.spans())
    if (span.name() == "get_borehole_count")
      operation_contexts.push_back("00-" + hex(span.trace_id()) + "-" + hex(span.span_id()) + "-01");
  ASSERT_EQ(receiver.span_count(), 4u);
  // The ids of each get_borehole_count span, written as a traceparent, must match what the service
  // saw for the matching call, in the order the receiver got them.
  EXPECT_EQ(operation_contexts, (std::vector<std::string>{traceparent, metadata(calls[1], "traceparent")}));
  for (const auto& name : receiver.service_names()) EXPECT_EQ(name, "KIV-BOREHOLE-CLIENT");
  EXPECT_NE(receiver.user_agent().find("zur_erovur-otlp-exporter"), std::string::npos) << receiver.user_agent();
}

// The exporter's extra metadata comes from OTEL_EXPORTER_OTLP_TRACES_HEADERS,
// else OTEL_EXPORTER_OTLP_HEADERS: keys lower-cased, values percent-decoded;
// the more specific variable replaces the general one whole.
class OtlpHeaders : public ClientTrace {
 protected:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  // The receiver's metadata of those keys that are not gRPC's own.
  Headers exported_headers(const char* traces, const char* general) {
    Receiver receiver;
    ::setenv("LOGGING", "info", 1);
    ::setenv("OPENTELEMETRY", ("otlp://127.0.0.1:" + std::to_string(receiver.port())).c_str(), 1);
    if (traces != nullptr) ::setenv("OTEL_EXPORTER_OTLP_TRACES_HEADERS", traces, 1);
    if (general != nullptr) ::setenv("OTEL_EXPORTER_OTLP_HEADERS", general, 1);
    auto client = create();
    if (!client) return {};
    count_in_span(*client);
    // A marker pair makes the comparison fail with a readable value when nothing was exported.
    if (!receiver.wait_for("get_borehole_count")) return {{"no export arrived", ""}};
    Headers headers;
    for (auto& [key, value] : receiver.metadata()) {
      // Drops the headers that gRPC and HTTP/2 add themselves, leaving those taken from the
      // environment; sorting makes the comparison independent of the order they were sent in.
      if (key == "user-agent" || key == "te" || key == "content-type" || key.starts_with("grpc-") ||
          key.starts_with(":"))
        continue;
      headers.emplace_back(key, value);
    }
    std::sort(headers.begin(), headers.end());
    return headers;
  }
};

TEST_F(OtlpHeaders, TracesVariableWinsOverTheGeneralOne) {
  // The traces variable is taken whole, so api-key=general and x-general must not appear; keys are
  // lower-cased and %20 decodes to a space.
  EXPECT_EQ(exported_headers("api-key=s%20ecret,X-Tenant=t1", "api-key=general,x-general=g"),
            (Headers{{"api-key", "s ecret"}, {"x-tenant", "t1"}}));
}

TEST_F(OtlpHeaders, GeneralVariableAlone) {
  // %2C decodes to a comma inside the value, so it does not split the list.
  EXPECT_EQ(exported_headers(nullptr, "API-Key=s%20ecret,x-tenant=t%2C1"),
            (Headers{{"api-key", "s ecret"}, {"x-tenant", "t,1"}}));
}

TEST_F(ClientTrace, ParentLinksAndIdsMatchAcrossTheRequest) {
  Receiver receiver;
  ::setenv("LOGGING", "info", 1);
  ::setenv("OPENTELEMETRY", ("otlp://127.0.0.1:" + std::to_string(receiver.port())).c_str(), 1);
  auto client = create();
  ASSERT_TRUE(client);
  count_in_span(*client);
  ASSERT_EQ(service_->calls().size(), 1u);
  const std::string traceparent = metadata(service_->calls()[0], "traceparent");
  // wait_for returns the latest span of each name; one operation ran, so there is one of each.
  auto op = receiver.wait_for("get_borehole_count");
  auto child = receiver.wait_for("collect");
  ASSERT_TRUE(op && child);
  // The injected traceparent is version 00, then the operation span's trace and span ids in hex,
  // then the sampled flag 01.
  EXPECT_EQ(traceparent, "00-" + hex(op->trace_id()) + "-" + hex(op->span_id()) + "-01");
  EXPECT_EQ(child->trace_id(), op->trace_id());
  EXPECT_EQ(child->parent_span_id(), op->span_id());
}

TEST_F(ClientTrace, OperationsThroughTheCApiSendTheContextOfTheirOwnSpanOrNone) {
  Receiver receiver;
  ::setenv("LOGGING", "info", 1);
  ::setenv("OPENTELEMETRY", ("otlp://127.0.0.1:" + std::to_string(receiver.port())).c_str(), 1);
  auto client = create();
  ASSERT_TRUE(client);
  // The C API wraps this call in its own get_borehole_count span, and the request carries that
  // span's context.
  char* result =
      api_get_borehole_count(client.get(), R"({"credentials":{"kiv_user":"u","kiv_groups":[],"web_user":null}})");
  ASSERT_NE(result, nullptr) << zud::testing::last_error();
  EXPECT_STREQ(result, "7");
  api_free_string(result);
  ASSERT_EQ(service_->calls().size(), 1u);
  const std::string traceparent = metadata(service_->calls()[0], "traceparent");
  auto op = receiver.wait_for("get_borehole_count");
  ASSERT_TRUE(op);
  EXPECT_EQ(traceparent, "00-" + hex(op->trace_id()) + "-" + hex(op->span_id()) + "-01");

  // list_boreholes_by_filter opens no span: its request carries no context.
  service_->set_method("ListBoreholesByFilter", zud::test::MethodScenario{});
  result = api_list_boreholes_by_filter(
      client.get(), R"({"filters":["Or",[]],"credentials":{"kiv_user":"u","kiv_groups":[],"web_user":null}})");
  ASSERT_NE(result, nullptr) << zud::testing::last_error();
  EXPECT_STREQ(result, "[]");
  api_free_string(result);
  ASSERT_EQ(service_->calls().size(), 2u);
  EXPECT_EQ(metadata(service_->calls()[1], "traceparent"), "<absent>");
  EXPECT_EQ(metadata(service_->calls()[1], "tracestate"), "<absent>");
}

TEST_F(ClientTrace, ExportOutlivesTheClientThatStartedTelemetry) {
  Receiver receiver;
  ::setenv("LOGGING", "info", 1);
  ::setenv("OPENTELEMETRY", ("otlp://127.0.0.1:" + std::to_string(receiver.port())).c_str(), 1);
  {
    auto first = create();
    ASSERT_TRUE(first);
    count_in_span(*first);
    ASSERT_TRUE(receiver.wait_for("get_borehole_count"));
  }
  auto second = create();  // runs inside a span "new" now that start-up has run
  ASSERT_TRUE(second);
  // Receiving the span "new" shows the exporter still works after the client that started
  // telemetry was destroyed.
  ASSERT_TRUE(receiver.wait_for("new"));
}

TEST_F(ClientTrace, SilentCollectorCostsNoConnectionPerExport) {
  SilentCollector collector;
  ::setenv("LOGGING", "info", 1);
  ::setenv("OPENTELEMETRY", ("otlp://127.0.0.1:" + std::to_string(collector.port())).c_str(), 1);
  ::setenv("OTEL_EXPORTER_OTLP_TIMEOUT", "50", 1);
  auto client = create();
  ASSERT_TRUE(client);
  // The client's own connection exists now; at most one export attempt may
  // be open beside it at any moment (two sockets in this process).
  const std::size_t baseline = zud::testing::socket_count() + 2;

  // Spans keep every export busy against the silent collector.
  const auto spans_until = [&](std::size_t connections) {
    // Each busy span is exported to a collector that never answers, so exports keep opening
    // connections; 3000 rounds of 10 ms bound the wait to about 30 seconds.
    for (int i = 0; i < 3000 && collector.accepted() < connections; ++i) {
      Span span = Span::create(Level::Info, "zud_adevoded_client", "busy");
      std::this_thread::sleep_for(10ms);
    }
    return collector.accepted() >= connections;
  };
  ASSERT_TRUE(spans_until(3)) << "no export reached the collector";
  // Twenty more accepted connections show that exports are still attempted after earlier ones time
  // out at 50 ms.
  ASSERT_TRUE(spans_until(23)) << "exports stopped after " << collector.accepted() << " connections";
  // Every export given up after its timeout ended its connection attempt.
  std::size_t sockets = zud::testing::socket_count();
  // Polls for up to 500 × 20 ms, ten seconds, for abandoned attempts to close their sockets.
  for (int i = 0; i < 500 && sockets > baseline; ++i) {
    std::this_thread::sleep_for(20ms);
    sockets = zud::testing::socket_count();
  }
  EXPECT_LE(sockets, baseline) << collector.accepted() << " connections accepted";
  // The client itself is unaffected.
  count_in_span(*client);
}

TEST_F(ClientTrace, NoTraceContextWhenLoggingIsUnset) {
  Receiver receiver;
  ::setenv("OPENTELEMETRY", ("otlp://127.0.0.1:" + std::to_string(receiver.port())).c_str(), 1);
  auto client = create();
  ASSERT_TRUE(client);
  count_in_span(*client);
  ASSERT_EQ(service_->calls().size(), 1u);
  EXPECT_EQ(metadata(service_->calls()[0], "traceparent"), "<absent>");
  EXPECT_EQ(metadata(service_->calls()[0], "tracestate"), "<absent>");
  std::this_thread::sleep_for(300ms);  // several schedule delays
  // With LOGGING unset nothing is exported, even though OPENTELEMETRY names the receiver.
  EXPECT_EQ(receiver.span_count(), 0u);
}

TEST_F(ClientTrace, NoTraceContextWithoutTheOpenTelemetryLayer) {
  ::setenv("LOGGING", "info", 1);
  auto client = create();
  ASSERT_TRUE(client);
  count_in_span(*client);
  ASSERT_EQ(service_->calls().size(), 1u);
  // With OPENTELEMETRY unset, logging alone injects no trace context.
  EXPECT_EQ(metadata(service_->calls()[0], "traceparent"), "<absent>");
}

TEST_F(ClientTrace, CompressionSettingLeavesTheClientWorkingWithoutExport) {
  ::setenv("LOGGING", "info", 1);
  ::setenv("OPENTELEMETRY", "otlp://127.0.0.1:9", 1);
  ::setenv("OTEL_EXPORTER_OTLP_COMPRESSION", "gzip", 1);
  // With compression also set, the client still completes its call and sends no traceparent.
  auto client = create();
  ASSERT_TRUE(client);
  count_in_span(*client);
  ASSERT_EQ(service_->calls().size(), 1u);
  EXPECT_EQ(metadata(service_->calls()[0], "traceparent"), "<absent>");
}

}  // namespace
