#include <cstdio>

#include "otel.hpp"

namespace zur_erovur::otel {

std::shared_ptr<OtelLayer> build_otel_layer(const std::string& exporter_url, std::string_view) {
  if (exporter_url.rfind("otlp://", 0) == 0) {
    std::fputs("SETUP OTLP\n", stderr);
    std::fputs("failed to build the OTLP span exporter: no gRPC transport available\n", stderr);
    return nullptr;
  }
  if (exporter_url.rfind("file://", 0) == 0) return nullptr;
  std::fputs(("Incompatible opentelemetry setup: " + exporter_url).c_str(), stderr);
  std::fflush(stderr);
  return nullptr;
}

OtelLayer::OtelLayer(std::unique_ptr<BatchSpanProcessor> processor, Sampler sampler, SpanLimits limits)
    : processor_(std::move(processor)), sampler_(sampler), limits_(limits) {}
std::unique_ptr<SpanData> OtelLayer::on_new_span(const Metadata&, const Fields&, const SpanData*) const { return nullptr; }
void OtelLayer::on_event(SpanData&, const Metadata&, std::string_view, const Fields&) const {}
void OtelLayer::on_close(std::unique_ptr<SpanData>) const {}
BatchSpanProcessor::~BatchSpanProcessor() = default;

}  // namespace zur_erovur::otel
