// W3C trace context of the calling thread's current span, for outgoing
// requests. Only spans that the OpenTelemetry layer recorded have one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zur_erovur {

struct TraceContextHeaders {
  std::string traceparent;  // "00-{trace id}-{span id}-{flags & 01}", lower-case hex
  std::string tracestate;   // "k=v,..." in stored order; empty when there is none
};

// The current span's context; nullopt when no span is current, the span was
// not recorded by the OpenTelemetry layer, or its ids are not valid.
std::optional<TraceContextHeaders> current_trace_context();

// HTTP/2 header rules: a name is lower-case token characters; a value holds
// no byte 0-8, 10-31 or 127 (tab is allowed).
bool is_valid_header_name(std::string_view name);
bool is_valid_header_value(std::string_view value);

// Adds "traceparent" then "tracestate" through `set(name, value)`, which must
// replace an entry of the same name; entries that are not valid headers are
// skipped. Does nothing when there is no current trace context.
template <class SetHeader>
void inject_trace_context(SetHeader&& set) {
  auto context = current_trace_context();
  if (!context) return;
  const std::pair<std::string_view, std::string_view> entries[] = {{"traceparent", context->traceparent},
                                                                    {"tracestate", context->tracestate}};
  for (const auto& [name, value] : entries)
    if (is_valid_header_name(name) && is_valid_header_value(value)) set(name, value);
}

}  // namespace zur_erovur
