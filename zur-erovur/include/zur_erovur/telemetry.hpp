// Process-wide telemetry start-up: the log filter from the environment, the
// text log layer on standard output, the optional OpenTelemetry layer, and the
// subscriber that carries them.
//
// Client constructors call `start_telemetry_once()` before building their
// channel. It runs `init_telemetry_once` at most once per process; concurrent
// first callers wait until start-up has finished. Start-up never fails: every
// problem is reported on standard error and start-up goes on.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zur_erovur {

inline constexpr std::string_view kServiceName = "KIV-BOREHOLE-CLIENT";

// Builds the filters and layers and installs the subscriber.
//   filter_env_var: name of the variable holding the filter directives
//   exporter_url:   "otlp://host:port" or "file://dir"; nullopt for no trace export
void setup_telemetry(std::string_view filter_env_var, const std::optional<std::string>& exporter_url,
                     std::string_view service_name);

// Reads OPENTELEMETRY and runs setup_telemetry("LOGGING", that value, kServiceName).
void init_telemetry_once();

// The process-wide once guard of start-up.
extern std::once_flag TELEMETRY_INIT;

// Runs init_telemetry_once through TELEMETRY_INIT.
void start_telemetry_once();

// Text helpers used by start-up (exposed for tests).
// Full Unicode lower-casing of UTF-8 text.
std::string unicode_lowercase(std::string_view utf8);
bool is_valid_utf8(std::string_view text);
// The variable's value when it is set and valid UTF-8.
std::optional<std::string> env_unicode(const char* name);

}  // namespace zur_erovur
