// Telemetry start-up in separate processes: each case runs the probe with its
// own environment and checks standard output and standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "run_process.hpp"

using ::testing::HasSubstr;
using ::testing::Not;
using zud::testing::ProcessOptions;
using zud::testing::ProcessResult;

namespace {

// Passes the runner's sanitizer options through to the probe, because the probe otherwise receives
// only the listed variables.
std::vector<std::string> base_env(std::vector<std::string> extra) {
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(name)) extra.push_back(std::string(name) + "=" + v);
  return extra;
}

// Runs the probe without a working-directory change or a while_running callback, so its standard
// input closes right after it starts. A nonzero exit is a non-fatal failure, and the result is
// still returned for further checks.
ProcessResult probe(std::vector<std::string> env, std::vector<std::string> args) {
  ProcessOptions options;
  options.env = base_env(std::move(env));
  auto r = zud::testing::run_process(TELEMETRY_PROBE, args, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r;
}

// Events of every level for two targets.
const std::vector<std::string> kAllEvents = {
    "init",
    "event", "1", "zud_adevoded_client", "client-error",
    "event", "2", "zud_adevoded_client", "client-warn",
    "event", "3", "zud_adevoded_client", "client-info",
    "event", "4", "zud_adevoded_client", "client-debug",
    "event", "5", "zud_adevoded_client", "client-trace",
    "event", "1", "zar_ovadevi_zizezi", "net-error",
    "event", "3", "zar_ovadevi_zizezi", "net-info",
    "event", "4", "zar_ovadevi_zizezi::connect", "net-debug",
};

// Returns the event names found in the output in this fixed order, not in printing order, so each
// expected list is written in the same order.
std::vector<std::string> printed(const std::string& out) {
  std::vector<std::string> names;
  for (const char* n : {"client-error", "client-warn", "client-info", "client-debug", "client-trace", "net-error",
                        "net-info", "net-debug"})
    if (out.find(n) != std::string::npos) names.emplace_back(n);
  return names;
}

// One environment to test. expected lists the printed event names, and stderr_text is the exact
// standard error output, with an empty string meaning nothing was written.
struct FilterCase {
  const char* name;
  std::vector<std::string> env;
  std::vector<std::string> expected;
  std::string stderr_text;
};

// Lets gtest print a case by its name instead of dumping its raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class LogFilterFromEnvironment : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LogFilterFromEnvironment, PrintsExactlyTheEnabledEvents) {
  const auto& c = GetParam();
  auto r = probe(c.env, kAllEvents);
  EXPECT_EQ(printed(r.out), c.expected) << r.out;
  EXPECT_EQ(r.err, c.stderr_text);
}

const std::string kBadLevel =
    "error parsing level filter: expected one of \"off\", \"error\", \"warn\", \"info\", \"debug\", \"trace\", or "
    "a number 0-5";

// Unset LOGGING, or LOGGING that is not valid UTF-8, prints nothing. An empty value, or one made
// only of commas, falls back to error level. Each invalid piece is reported as "ignoring `piece`:
// reason", and the valid pieces still apply. Targets that no valid directive names stay silent,
// and for a nested target the longer prefix decides. In the pattern case, the deep nesting
// compiles, while the huge back-reference is rejected as an invalid escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogFilterFromEnvironment,
    ::testing::Values(
        FilterCase{"Unset", {}, {}, ""},
        FilterCase{"NotUnicode", {"LOGGING=info\xff"}, {}, ""},
        FilterCase{"Empty", {"LOGGING="}, {"client-error", "net-error"}, ""},
        FilterCase{"OnlyCommas", {"LOGGING=,,"}, {"client-error", "net-error"}, ""},
        FilterCase{"Info",
                   {"LOGGING=INFO"},
                   {"client-error", "client-warn", "client-info", "net-error", "net-info"},
                   ""},
        FilterCase{"Numeric", {"LOGGING=2"}, {"client-error", "client-warn", "net-error"}, ""},
        FilterCase{"Off", {"LOGGING=off"}, {}, ""},
        FilterCase{"TargetWithInvalidPiece",
                   {"LOGGING=zud_adevoded_client=debug,,zud_adevoded_client=loud"},
                   {"client-error", "client-warn", "client-info", "client-debug"},
                   "ignoring `zud_adevoded_client=loud`: " + kBadLevel + "\n"},
        FilterCase{"EveryPieceInvalid",
                   {"LOGGING=a=b=c,x y"},
                   {"client-error", "net-error"},
                   "ignoring `a=b=c`: " + kBadLevel + "\nignoring `x y`: invalid filter directive\n"},
        FilterCase{"UpperCaseTargetIsLowerCased",
                   {"LOGGING=ZUD_ADEVODED_CLIENT=WARN"},
                   {"client-error", "client-warn"},
                   ""},
        FilterCase{"MostSpecificTargetWins",
                   {"LOGGING=zar_ovadevi_zizezi=error,zar_ovadevi_zizezi::connect=debug"},
                   {"net-error", "net-debug"},
                   ""},
        FilterCase{"FieldPatternsCannotCrashOrStall",
                   {"LOGGING=[s{a=" + std::string(20000, '(') + "x" + std::string(20000, ')') +
                    "}]=debug,[s{a=(a)\\99999999999}]=info,zud_adevoded_client=warn"},
                   {"client-error", "client-warn"},
                   "ignoring `[s{a=(a)\\99999999999}]=info`: invalid field filter: invalid escape sequence: \\9\n"},
        FilterCase{"BareTargetMeansTrace",
                   {"LOGGING=zar_ovadevi_zizezi"},
                   {"net-error", "net-info", "net-debug"},
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The chain of spans is printed from outer to inner, separated by ':', with fields in braces only
// where a span has them. The target and the message follow, after a UTC timestamp.
TEST(TextLayer, LineCarriesLevelTargetSpansAndFields) {
  auto r = probe({"LOGGING=info", "NO_COLOR=1"},
                 {"init", "span", "3", "zud_adevoded_client", "list_boreholes", "kiv_user=alice", "span", "3",
                  "zar_ovadevi_zizezi", "connect", "event", "2", "zar_ovadevi_zizezi", "slow", "end", "end"});
  EXPECT_THAT(r.out, ::testing::MatchesRegex(
                         "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z  WARN list_boreholes\\{kiv_user=alice\\}:connect: "
                         "zar_ovadevi_zizezi: slow\n"));
}

// Colour escapes appear unless NO_COLOR is set to a non-empty value, and an empty NO_COLOR counts
// as unset.
TEST(TextLayer, ColoursUnlessNoColorIsNonEmpty) {
  const std::vector<std::string> args = {"init", "event", "1", "t", "boom"};
  EXPECT_THAT(probe({"LOGGING=error"}, args).out, HasSubstr("\x1b["));
  EXPECT_THAT(probe({"LOGGING=error", "NO_COLOR="}, args).out, HasSubstr("\x1b["));
  auto plain = probe({"LOGGING=error", "NO_COLOR=1"}, args).out;
  EXPECT_THAT(plain, HasSubstr("ERROR t: boom"));
  EXPECT_THAT(plain, Not(HasSubstr("\x1b")));
}

// Records from spdlog's default logger appear under target "spdlog" and go through the same level
// filter, so level 4 is dropped under info.
TEST(Bridge, SpdlogDefaultLoggerRecordsBecomeEvents) {
  auto r = probe({"LOGGING=info", "NO_COLOR=1"}, {"init", "spdlog", "3", "bridged-info",
                                                   "spdlog", "4", "bridged-debug"});
  EXPECT_THAT(r.out, HasSubstr(" INFO spdlog: bridged-info\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("bridged-debug")));
}

// The field regex b-1\d matches the whole value "b-17" but not "b-2". Debug events pass only
// inside the matching span, not before it or in the other span.
TEST(SpanDirectives, EnableEventsInsideMatchingSpansOnly) {
  auto r = probe({"LOGGING=[list_layers{borehole=b-1\\d}]=debug", "NO_COLOR=1"},
                 {"init", "event", "4", "zud_adevoded_client", "before-span",             //
                  "span", "3", "zud_adevoded_client", "list_layers", "borehole=b-17",  //
                  "event", "4", "zud_adevoded_client", "inside-match", "end",          //
                  "span", "3", "zud_adevoded_client", "list_layers", "borehole=b-2",   //
                  "event", "4", "zud_adevoded_client", "inside-other", "end",          //
                  "event", "1", "zud_adevoded_client", "error-outside"});
  EXPECT_THAT(r.out, HasSubstr("list_layers{borehole=b-17}: zud_adevoded_client: inside-match"));
  EXPECT_THAT(r.out, Not(HasSubstr("before-span")));
  EXPECT_THAT(r.out, Not(HasSubstr("inside-other")));
}

// The second init is ignored. The changed LOGGING enables no debug event, and the invalid
// OPENTELEMETRY writes no notice.
TEST(Startup, RunsOncePerProcess) {
  auto r = probe({"LOGGING=error", "NO_COLOR=1"},
                 {"init", "setenv", "LOGGING=trace", "setenv", "OPENTELEMETRY=bad", "init", "event", "4", "t",
                  "second-debug", "event", "1", "t", "first-error"});
  EXPECT_THAT(r.out, Not(HasSubstr("second-debug")));
  EXPECT_THAT(r.out, HasSubstr("first-error"));
  EXPECT_EQ(r.err, "");
}

// An event issued before init is dropped instead of being buffered for later.
TEST(Startup, NothingIsLoggedBeforeStartup) {
  auto r = probe({"LOGGING=trace"}, {"event", "1", "t", "early", "init", "event", "1", "t", "late"});
  EXPECT_THAT(r.out, Not(HasSubstr("early")));
  EXPECT_THAT(r.out, HasSubstr("late"));
}

struct ExporterNotice {
  const char* name;
  std::string value;
  std::string stderr_text;
};

void PrintTo(const ExporterNotice& c, std::ostream* os) { *os << c.name; }

class ExporterSelection : public ::testing::TestWithParam<ExporterNotice> {};

// Each unusable OPENTELEMETRY value produces "Incompatible opentelemetry setup: " followed by the
// value, with no trailing newline and nothing on standard output. The scheme check is
// case-sensitive, and "otlp:/" is too short to match.
TEST_P(ExporterSelection, WritesItsNotice) {
  auto r = probe({"OPENTELEMETRY=" + GetParam().value}, {"init"});
  EXPECT_EQ(r.err, GetParam().stderr_text);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExporterSelection,
    ::testing::Values(ExporterNotice{"TooShort", "otlp:/", "Incompatible opentelemetry setup: otlp:/"},
                      ExporterNotice{"CaseSensitive", "OTLP://127.0.0.1:4317",
                                     "Incompatible opentelemetry setup: OTLP://127.0.0.1:4317"},
                      ExporterNotice{"Empty", "", "Incompatible opentelemetry setup: "},
                      ExporterNotice{"OtherScheme", "http://127.0.0.1:4317",
                                     "Incompatible opentelemetry setup: http://127.0.0.1:4317"}),
    [](const auto& info) { return std::string(info.param.name); });

// An unsupported compression algorithm stops the OTLP exporter from being built, and the reason
// names the variable. Spans then have no context, but text logging still works.
TEST(ExporterSelection, CompressionMakesTheOtlpExporterUnbuildable) {
  auto r = probe({"OPENTELEMETRY=otlp://127.0.0.1:9", "OTEL_EXPORTER_OTLP_TRACES_COMPRESSION=zstd", "LOGGING=info",
                  "NO_COLOR=1"},
                 {"init", "span", "3", "t", "new", "context", "event", "3", "t", "still-logging", "end"});
  EXPECT_EQ(r.err,
            "SETUP OTLP\nfailed to build the OTLP span exporter: unsupported compression algorithm `zstd` "
            "(OTEL_EXPORTER_OTLP_TRACES_COMPRESSION)\n");
  EXPECT_THAT(r.out, HasSubstr("context none\n"));
  EXPECT_THAT(r.out, HasSubstr("still-logging"));
}

// A value that is not valid UTF-8 behaves like an unset variable, so no notice is written.
TEST(ExporterSelection, NotUnicodeCountsAsUnset) {
  auto r = probe({"OPENTELEMETRY=otlp://\xff"}, {"init"});
  EXPECT_EQ(r.err, "");
}

}  // namespace
