// The subscriber that start-up installs: a span registry with a text layer and
// an optional OpenTelemetry layer, each behind its own filter.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "zur_erovur/env_filter.hpp"
#include "zur_erovur/tracing.hpp"

namespace spdlog {
class logger;
}

namespace zur_erovur::otel {
class OtelLayer;
struct SpanData;
}  // namespace zur_erovur::otel

namespace zur_erovur::telemetry {

enum : std::uint8_t { kTextLayer = 1, kOtelLayer = 2 };

class TelemetrySpan final : public SpanState {
 public:
  ~TelemetrySpan() override;

  std::uint8_t layers = 0;                          // which layers record this span
  std::array<std::optional<LevelFilter>, 2> scope;  // per filter: level made current by entering
  std::unique_ptr<otel::SpanData> otel;             // when the OpenTelemetry layer records it
  std::shared_ptr<otel::OtelLayer> otel_layer;
};

// Nearest span in the chain starting at `span` that `layer` records.
const TelemetrySpan* nearest_recorded(const SpanState* span, std::uint8_t layer);

class TextLayer {
 public:
  explicit TextLayer(bool ansi);
  void on_event(const Metadata& metadata, std::string_view message, const Fields& fields,
                const SpanState* current) const;

 private:
  bool ansi_;
  std::shared_ptr<spdlog::logger> logger_;
};

class TelemetrySubscriber final : public Subscriber {
 public:
  TelemetrySubscriber(EnvFilter text_filter, TextLayer text, std::optional<EnvFilter> otel_filter,
                      std::shared_ptr<otel::OtelLayer> otel);

  std::uint8_t max_level() const override { return max_level_; }
  bool enabled(const Metadata& metadata) const override;
  void event(const Metadata& metadata, std::string_view message, const Fields& fields,
             const std::shared_ptr<SpanState>& current) override;
  std::shared_ptr<SpanState> new_span(const Metadata& metadata, Fields fields,
                                      std::shared_ptr<SpanState> parent) override;
  void enter(SpanState& span) override;
  void exit(SpanState& span) override;

  const otel::OtelLayer* otel_layer() const { return otel_.get(); }

 private:
  EnvFilter text_filter_;
  TextLayer text_;
  std::optional<EnvFilter> otel_filter_;
  std::shared_ptr<otel::OtelLayer> otel_;
  std::uint8_t max_level_ = 0;
};

}  // namespace zur_erovur::telemetry
