// Process-wide telemetry start-up: the log filter from the environment, the
// text log layer on standard output, the optional OpenTelemetry layer, and the
// subscriber that carries them.
//
// Client constructors call `start_telemetry_once()` before building their
// channel. It runs `init_telemetry_once` at most once per process; concurrent
// first callers wait until start-up has finished. Start-up never fails: every
// problem is reported on standard error and start-up goes on.
#pragma once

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

// Runs init_telemetry_once through the process-wide once guard TELEMETRY_INIT.
void start_telemetry_once();

}  // namespace zur_erovur
