// The OpenTelemetry layer: request encoding checked with libprotobuf, and the
// JSON trace files written by a probe process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "opentelemetry_helper/otel.hpp"
#include "otlp_trace.pb.h"
#include "run_process.hpp"
#include "support/files.hpp"
#include "zud/json/value.hpp"

namespace pb = opentelemetry::proto::collector::trace::v1;
namespace otel = zur_erovur::otel;
using ::testing::HasSubstr;

namespace {

// Builds a test span whose 16-byte trace id is all 0xab and whose 8-byte span id repeats id in
// every byte. The span has flags 1, a fixed start time and a duration of 1234 ns.
std::unique_ptr<otel::SpanData> span(std::string name, std::uint8_t id, std::uint8_t parent) {
  auto s = std::make_unique<otel::SpanData>();
  s->trace_id.fill(0xab);
  s->span_id.fill(id);
  // A parent of 0 leaves parent_span_id at its default, which the encoding test expects to come
  // out as an empty parent id for the root.
  if (parent != 0) s->parent_span_id.fill(parent);
  s->flags = 1;
  s->name = std::move(name);
  s->start_unix_nano = 1'700'000'000'000'000'000ULL;
  s->end_unix_nano = s->start_unix_nano + 1234;
  return s;
}

// Encodes a resource and two spans, then parses the bytes back with libprotobuf's generated
// ExportTraceServiceRequest. The encoding must produce one resource_spans entry holding one
// scope_spans entry. That scope is named from the second argument, and the spans keep their input
// order (child first, root second).
TEST(OtlpEncoding, ParsesAsExportTraceServiceRequest) {
  otel::Resource resource{{{"service.name", std::string("KIV-BOREHOLE-CLIENT")}, {"n", std::int64_t{-5}}}};
  std::vector<std::unique_ptr<otel::SpanData>> spans;
  spans.push_back(span("child", 2, 1));
  spans.push_back(span("root", 1, 0));
  // The unsigned value 1<<63 does not fit a signed 64-bit integer, and the later checks expect it
  // as the string "9223372036854775808". The bool and the double keep their own value types.
  spans[0]->attributes = {{"kiv_user", std::string("alice")}, {"big", std::uint64_t{1} << 63}, {"ok", true},
                          {"ratio", 0.5}};
  spans[0]->dropped_attributes = 3;
  spans[0]->events.push_back({42, "failed", {{"level", std::string("ERROR")}}, 0});
  spans[0]->status = otel::StatusCode::Error;
  spans[1]->trace_state = "k=v";

  pb::ExportTraceServiceRequest req;
  // ParseFromString fails on malformed wire data, so this first asserts that the output is a valid
  // message before any field is read.
  ASSERT_TRUE(req.ParseFromString(otel::encode_export_request(resource, "KIV-BOREHOLE-CLIENT", spans)));
  ASSERT_EQ(req.resource_spans_size(), 1);
  const auto& rs = req.resource_spans(0);
  ASSERT_EQ(rs.resource().attributes_size(), 2);
  EXPECT_EQ(rs.resource().attributes(0).key(), "service.name");
  EXPECT_EQ(rs.resource().attributes(0).value().string_value(), "KIV-BOREHOLE-CLIENT");
  EXPECT_EQ(rs.resource().attributes(1).value().int_value(), -5);
  ASSERT_EQ(rs.scope_spans_size(), 1);
  EXPECT_EQ(rs.scope_spans(0).scope().name(), "KIV-BOREHOLE-CLIENT");
  ASSERT_EQ(rs.scope_spans(0).spans_size(), 2);
  const auto& child = rs.scope_spans(0).spans(0);
  EXPECT_EQ(child.name(), "child");
  EXPECT_EQ(child.trace_id(), std::string(16, '\xab'));
  EXPECT_EQ(child.span_id(), std::string(8, '\x02'));
  EXPECT_EQ(child.parent_span_id(), std::string(8, '\x01'));
  // The kind is expected to be 1 even though the helper never sets one.
  EXPECT_EQ(child.kind(), 1);
  EXPECT_EQ(child.end_time_unix_nano() - child.start_time_unix_nano(), 1234u);
  ASSERT_EQ(child.attributes_size(), 4);
  EXPECT_EQ(child.attributes(0).value().string_value(), "alice");
  EXPECT_EQ(child.attributes(1).value().string_value(), "9223372036854775808");
  EXPECT_TRUE(child.attributes(2).value().bool_value());
  EXPECT_EQ(child.attributes(3).value().double_value(), 0.5);
  EXPECT_EQ(child.dropped_attributes_count(), 3u);
  ASSERT_EQ(child.events_size(), 1);
  EXPECT_EQ(child.events(0).name(), "failed");
  EXPECT_EQ(child.events(0).time_unix_nano(), 42u);
  // StatusCode::Error is expected to encode as code 2. The root, whose status was never set, must
  // have no status message at all.
  EXPECT_EQ(child.status().code(), 2);
  EXPECT_EQ(child.flags(), 1u);
  const auto& root = rs.scope_spans(0).spans(1);
  EXPECT_TRUE(root.parent_span_id().empty());
  EXPECT_EQ(root.trace_state(), "k=v");
  EXPECT_FALSE(root.has_status());
}

// Pieces are split on commas and trimmed, and values are percent-decoded. Pieces without '=' or
// with an empty key are dropped, while an empty value is kept. Only the first '=' splits, so
// "a=b=c" gives value "b=c". Malformed escapes such as "%zz" or a trailing "%4" stay as written.
TEST(EnvironmentLists, KeyValuePairsAreTrimmedDecodedAndFiltered) {
  using zur_erovur::otel::parse_key_value_list;
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parse_key_value_list(""), Pairs{});
  EXPECT_EQ(parse_key_value_list(" service.name = a%20b ,x=1"), (Pairs{{"service.name", "a b"}, {"x", "1"}}));
  EXPECT_EQ(parse_key_value_list("novalue,=empty,k=,a=b=c,,"), (Pairs{{"k", ""}, {"a", "b=c"}}));
  EXPECT_EQ(parse_key_value_list("k=%zz%4"), (Pairs{{"k", "%zz%4"}}));
}

// At ratio 0.5 the id named low is sampled and the all-0xff id is not. With the third setting true
// and kind AlwaysOff, a parent decision of true is followed, while no parent leaves AlwaysOff to
// decide.
TEST(Sampler, RatioAndParentRules) {
  otel::TraceId low{}, high{};
  high.fill(0xff);
  otel::Sampler half{otel::SamplerKind::TraceIdRatio, 0.5, false};
  EXPECT_TRUE(half.should_sample(low, std::nullopt));
  EXPECT_FALSE(half.should_sample(high, std::nullopt));
  otel::Sampler parent_off{otel::SamplerKind::AlwaysOff, 1.0, true};
  EXPECT_TRUE(parent_off.should_sample(high, true));
  EXPECT_FALSE(parent_off.should_sample(high, std::nullopt));
}

// JSON helpers over the project's reader.
const zud::json::Value& at(const zud::json::Value& v, std::string_view key) {
  // Returns the first member whose key matches, using a linear search.
  for (const auto& [k, m] : v.members)
    if (k == key) return m;
  // A missing key records a non-fatal failure and returns a shared empty value, so chained lookups
  // keep running instead of crashing.
  static const zud::json::Value null;
  ADD_FAILURE() << "no member " << key;
  return null;
}

// The probe gets exactly the listed environment, so sanitizer option variables from the runner's
// environment are copied in, and nothing else is.
std::vector<std::string> base_env(std::vector<std::string> extra) {
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(name)) extra.push_back(std::string(name) + "=" + v);
  return extra;
}

// Each test gets a fresh temporary directory, which TearDown removes with everything written into
// it.
class TraceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/zud-trace-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the probe in the temp dir and waits (bounded) for a file in `sub`.
  std::vector<std::filesystem::path> run(std::vector<std::string> env, const std::string& sub,
                                         std::vector<std::string> args, std::string* out = nullptr) {
    zud::testing::ProcessOptions options;
    options.env = base_env(std::move(env));
    // A 50 ms batch delay makes the probe export soon after the spans end, well inside the polling
    // window below.
    options.env.push_back("OTEL_BSP_SCHEDULE_DELAY=50");
    options.cwd = dir_.string();
    std::vector<std::filesystem::path> files;
    // Polls every 25 ms, at most 200 times (about 5 s), until a .json file appears in dir_/sub.
    // The error_code keeps a directory that does not exist yet from throwing. Standard input stays
    // open during the callback, so the probe keeps waiting until the callback returns.
    options.while_running = [&](pid_t) {
      for (int i = 0; i < 200 && files.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / sub, ec))
          if (e.path().extension() == ".json") files.push_back(e.path());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the write finish
    };
    // "wait" goes last, so the probe runs its other commands first and then holds until its
    // standard input is closed.
    args.push_back("wait");
    auto r = zud::testing::run_process(TELEMETRY_PROBE, args, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Any text on standard error counts as a failure, including warnings.
    EXPECT_EQ(r.err, "");
    if (out) *out = r.out;
    return files;
  }

  std::filesystem::path dir_;
};

// The relative path "traces/nested" is resolved against the probe's working directory, and nested
// directories are created. The file name must be kiv-borehole-client-<seconds>.json, with seconds
// no earlier than the test's start.
TEST_F(TraceFiles, RelativeDirectoryGetsOneJaegerDocumentPerBatch) {
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  std::string out;
  // The decode span is opened inside list_layers, prints its context and logs an event. The span
  // for zar_ovadevi_zizezi is dropped because LOGGING turns that target off.
  auto files = run({"OPENTELEMETRY=file://traces/nested", "LOGGING=info,zar_ovadevi_zizezi=off"}, "traces/nested",
                   {"init", "span", "3", "zud_adevoded_client", "list_layers", "borehole=b-1",              //
                    "span", "3", "zud_adevoded_client", "decode", "context", "event", "2", "zud_adevoded_client",
                    "slow \"chunk\"", "end",                                                               //
                    "span", "3", "zar_ovadevi_zizezi", "hidden", "end", "end"},
                   &out);
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(name, m, std::regex("kiv-borehole-client-([0-9]+)\\.json"))) << name;
  EXPECT_GE(std::stoll(m[1]), before);

  const std::string text = zud::testing::read_file(files[0].string());
  zud::json::Value doc;
  zud::json::Reader reader(text);
  ASSERT_TRUE(zud::json::read_value(reader, doc) && reader.finish()) << text;
  const auto& data = at(doc, "data");
  ASSERT_EQ(data.items.size(), 1u);
  const auto& trace = data.items[0];
  const auto& spans = at(trace, "spans").items;
  ASSERT_EQ(spans.size(), 2u) << text;  // the span of the disabled target is not recorded
  // The order of spans within the file is not fixed, so each span is picked by its operationName.
  const auto& decode = at(spans[0], "operationName").text == "decode" ? spans[0] : spans[1];
  const auto& list = at(spans[0], "operationName").text == "decode" ? spans[1] : spans[0];
  EXPECT_EQ(at(list, "operationName").text, "list_layers");
  EXPECT_TRUE(at(list, "references").items.empty());
  const auto& ref = at(decode, "references").items.at(0);
  EXPECT_EQ(at(ref, "refType").text, "CHILD_OF");
  EXPECT_EQ(at(ref, "spanID").text, at(list, "spanID").text);
  EXPECT_EQ(at(decode, "traceID").text, at(trace, "traceID").text);
  EXPECT_THAT(at(trace, "traceID").text, ::testing::MatchesRegex("[0-9a-f]{32}"));
  // The context the probe printed inside "decode" names the same ids.
  EXPECT_THAT(out, HasSubstr("context 00-" + at(trace, "traceID").text + "-" + at(decode, "spanID").text + "-01 []"));
  const auto& log = at(decode, "logs").items.at(0);
  EXPECT_EQ(at(at(log, "fields").items.at(0), "value").text, "slow \"chunk\"");
  bool has_field = false;
  for (const auto& tag : at(list, "tags").items)
    has_field |= at(tag, "key").text == "borehole" && at(tag, "value").text == "b-1";
  EXPECT_TRUE(has_field);
  EXPECT_EQ(at(at(at(trace, "processes"), "p1"), "serviceName").text, "KIV-BOREHOLE-CLIENT");
}

// Every name of the form stem.json and stem-1.json is already taken for each second the run can
// reach, so the exporter has to choose further names. It must leave the planted file's content
// unchanged and must not create the file the symlink points to.
TEST_F(TraceFiles, BatchesOfOneSecondGetFilesOfTheirOwnAndReplaceNothing) {
  // Every second the run can reach already has "{s}.json" (a file) and
  // "{s}-1.json" (a symlink to a missing file), so each batch must move on.
  // 150 s outlast the bounded wait below and the probe's time limit.
  const std::string prefix = "kiv-borehole-client-";
  const std::string planted = "planted, not a trace\n";
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const std::filesystem::path traces = dir_ / "traces";
  std::filesystem::create_directories(traces);
  std::set<std::string> planted_names;
  // Plants 150 regular files and 150 dangling symlinks, one pair per second starting from now.
  for (auto s = now; s < now + 150; ++s) {
    const std::string stem = prefix + std::to_string(s);
    std::ofstream(traces / (stem + ".json")) << planted;
    std::filesystem::create_symlink(dir_ / ("victim-" + std::to_string(s)), traces / (stem + "-1.json"));
    planted_names.insert(stem + ".json");
    planted_names.insert(stem + "-1.json");
  }

  // With a batch size of 1 and a 1 ms delay, each of these eight spans is expected in its own
  // file.
  const std::set<std::string> expected{"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"};
  std::vector<std::string> args{"init"};
  for (const auto& name : expected) args.insert(args.end(), {"span", "3", "zud_adevoded_client", name, "end"});
  args.push_back("wait");

  // Span names per exported file; files still being written do not parse yet.
  std::map<std::string, std::vector<std::string>> found;
  // Rebuilds found from scratch on every pass and skips the planted names. A file that does not
  // parse yet still gets an empty entry, so the final checks can flag it.
  auto scan = [&] {
    found.clear();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(traces, ec)) {
      const std::string name = e.path().filename().string();
      if (planted_names.count(name)) continue;
      const std::string text = zud::testing::read_file(e.path().string());
      zud::json::Value doc;
      zud::json::Reader reader(text);
      if (!zud::json::read_value(reader, doc) || !reader.finish()) {
        // operator[] inserts an empty span list for this file name.
        found[name];
        continue;
      }
      for (const auto& trace : at(doc, "data").items)
        for (const auto& span : at(trace, "spans").items) found[name].push_back(at(span, "operationName").text);
    }
  };
  auto all_found = [&] {
    std::set<std::string> names;
    for (const auto& [file, spans] : found) names.insert(spans.begin(), spans.end());
    return names == expected;
  };

  zud::testing::ProcessOptions options;
  options.env = base_env({"OPENTELEMETRY=file://traces", "LOGGING=info", "OTEL_BSP_SCHEDULE_DELAY=1",
                          "OTEL_BSP_MAX_EXPORT_BATCH_SIZE=1"});
  options.cwd = dir_.string();
  // Scans every 25 ms, at most 800 times (about 20 s), and stops as soon as all eight span names
  // have been seen.
  options.while_running = [&](pid_t) {
    for (int i = 0; i < 800; ++i) {
      scan();
      if (all_found()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  };
  auto r = zud::testing::run_process(TELEMETRY_PROBE, args, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  scan();
  std::vector<std::string> spans;
  for (const auto& [file, in_file] : found) {
    // The name must carry a second numeric suffix after the seconds, and the planted "-1" names
    // were already excluded from found.
    EXPECT_THAT(file, ::testing::MatchesRegex(prefix + "[0-9]+-[0-9]+\\.json"));
    EXPECT_FALSE(in_file.empty()) << file << " is not one JSON document with spans";
    spans.insert(spans.end(), in_file.begin(), in_file.end());
  }
  std::sort(spans.begin(), spans.end());
  EXPECT_EQ(spans, std::vector<std::string>(expected.begin(), expected.end()));
  // Eight spans in eight files means one span per batch, with no file holding two batches.
  EXPECT_EQ(found.size(), expected.size());  // one span per batch
  for (auto s = now; s < now + 150; ++s) {
    const std::string stem = prefix + std::to_string(s);
    EXPECT_EQ(zud::testing::read_file((traces / (stem + ".json")).string()), planted) << stem;
    EXPECT_TRUE(std::filesystem::is_symlink(traces / (stem + "-1.json"))) << stem;
    EXPECT_FALSE(std::filesystem::exists(dir_ / ("victim-" + std::to_string(s)))) << stem;
  }
}

// The child process limits file size to half of the encoded one-span document. Ignoring SIGXFSZ
// makes the oversized write fail with an error instead of killing the process. The child exits
// with 0 only if export_batch reports failure, and the parent then requires the directory to be
// empty.
TEST_F(TraceFiles, FailedWriteLeavesNoPartialFile) {
  // In a child whose file size limit lets only half of the document through.
  std::vector<std::unique_ptr<otel::SpanData>> batch;
  batch.push_back(span("root", 1, 0));
  const rlim_t half = otel::encode_jaeger_json({}, "svc", batch).size() / 2;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{half, half};
    const bool lost = setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                      !otel::make_file_exporter(dir_.string(), "p", "svc", {})->export_batch(batch, {});
    // _Exit ends the child immediately, so the forked copy of the test framework runs no further
    // test code or exit handlers.
    std::_Exit(lost ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(TraceFiles, EmptyDirectoryMeansCurrentDirectory) {
  auto files = run({"OPENTELEMETRY=file://", "LOGGING=info"}, ".",
                   {"init", "span", "3", "zud_adevoded_client", "new", "end"});
  EXPECT_EQ(files.size(), 1u);
}

// Reads each thread's comm file under /proc. Linux caps these names at 15 visible characters, and
// exactly one thread whose name starts with "OpenTelemetry" must show the full expected name.
TEST_F(TraceFiles, BatchThreadIsNamedWithinTheLinuxLimit) {
  zud::testing::ProcessOptions options;
  options.env = base_env({"OPENTELEMETRY=file://t"});
  std::vector<std::string> names;
  options.while_running = [&](pid_t pid) {
    for (int i = 0; i < 200 && names.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::error_code ec;
      for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream comm(t.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("OpenTelemetry", 0) == 0) names.push_back(name);
      }
    }
  };
  zud::testing::run_process(TELEMETRY_PROBE, {"init", "wait"}, options);
  EXPECT_EQ(names, std::vector<std::string>{"OpenTelemetry.T"});
}

// Without LOGGING, the span is not enabled, so no context exists even though the OpenTelemetry
// layer is configured.
TEST_F(TraceFiles, SpansNotEnabledByLoggingProduceNoContext) {
  zud::testing::ProcessOptions options;
  options.env = base_env({"OPENTELEMETRY=file://t"});
  options.cwd = dir_.string();
  auto r = zud::testing::run_process(TELEMETRY_PROBE,
                                     {"init", "span", "3", "zud_adevoded_client", "new", "context", "end"}, options);
  EXPECT_EQ(r.out, "context none\n");
}

// With LOGGING but no OPENTELEMETRY, there is no context either inside the span or after it ends.
TEST_F(TraceFiles, NoContextWithoutTheOpenTelemetryLayer) {
  zud::testing::ProcessOptions options;
  options.env = base_env({"LOGGING=info"});
  auto r = zud::testing::run_process(TELEMETRY_PROBE,
                                     {"init", "span", "3", "zud_adevoded_client", "new", "context", "end", "context"},
                                     options);
  EXPECT_EQ(r.out, "context none\ncontext none\n");
}

}  // namespace
