/*
 * Builds trace-context headers from the current OpenTelemetry span, and checks header names and
 * values character by character.
 */
#include "zur_erovur/trace_context.hpp"

#include <algorithm>

#include "otel.hpp"
#include "subscriber.hpp"

namespace zur_erovur {

std::optional<TraceContextHeaders> current_trace_context() {
  if (global_subscriber() == nullptr) return std::nullopt;
  Span current = Span::current();
  const auto* span = dynamic_cast<const telemetry::TelemetrySpan*>(current.state().get());
  // Only the current span itself counts: a text-only span inside an OpenTelemetry span yields no
  // headers.
  if (span == nullptr || span->otel == nullptr) return std::nullopt;
  const otel::SpanData& data = *span->otel;
  auto zero = [](const auto& id) { return std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b == 0; }); };
  // All-zero ids are treated as invalid and give no headers.
  if (zero(data.trace_id) || zero(data.span_id)) return std::nullopt;
  TraceContextHeaders h;
  // Version 00, the 16-byte trace id and 8-byte span id in hex, then 01 when the lowest flag bit
  // is set and 00 otherwise.
  h.traceparent = "00-" + otel::to_hex(data.trace_id.data(), 16) + "-" + otel::to_hex(data.span_id.data(), 8) +
                  ((data.flags & 1) ? "-01" : "-00");
  h.tracestate = data.trace_state;
  return h;
}

bool is_valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    // Only lowercase letters are accepted, so any uppercase letter makes the name invalid.
    const bool token = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!token) return false;
  }
  return true;
}

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 32 && c != '\t') || c == 127) return false;
  return true;
}

}  // namespace zur_erovur
