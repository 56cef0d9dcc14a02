/*
 * Routes spans and events to a text layer and an optional OpenTelemetry layer, each gated by its
 * own EnvFilter. A span is created only if at least one filter records it. The span remembers
 * which layers record it and the filter scope each one gives when entered. Lookups walk the parent
 * chain to the nearest span a given layer records, so each layer sees its own hierarchy, leaving
 * out the spans it skipped.
 */
#include "subscriber.hpp"

#include <algorithm>

#include "otel.hpp"

namespace zur_erovur::telemetry {

TelemetrySpan::~TelemetrySpan() {
  // Hands the OpenTelemetry span data back to its layer when the span object is destroyed.
  if (otel && otel_layer) otel_layer->on_close(std::move(otel));
}

const TelemetrySpan* nearest_recorded(const SpanState* span, std::uint8_t layer) {
  for (; span != nullptr; span = span->parent.get()) {
    auto* ts = dynamic_cast<const TelemetrySpan*>(span);
    if (ts != nullptr && (ts->layers & layer) != 0) return ts;
  }
  return nullptr;
}

TelemetrySubscriber::TelemetrySubscriber(EnvFilter text_filter, TextLayer text, std::optional<EnvFilter> otel_filter,
                                         std::shared_ptr<otel::OtelLayer> otel)
    : text_filter_(std::move(text_filter)),
      text_(std::move(text)),
      otel_filter_(std::move(otel_filter)),
      otel_(std::move(otel)) {
  // A filter without its layer is dropped, so enabled() and max_level do not admit work that
  // nobody records.
  if (!otel_) otel_filter_.reset();
  max_level_ = text_filter_.max_level();
  // The global level gate must admit whatever either filter could enable.
  if (otel_filter_) max_level_ = std::max(max_level_, otel_filter_->max_level());
}

bool TelemetrySubscriber::enabled(const Metadata& md) const {
  return text_filter_.enabled(md) || (otel_filter_ && otel_filter_->enabled(md));
}

void TelemetrySubscriber::event(const Metadata& md, std::string_view message, const Fields& fields,
                                const std::shared_ptr<SpanState>& current) {
  if (text_filter_.enabled(md)) text_.on_event(md, message, fields, current.get());
  if (otel_filter_ && otel_filter_->enabled(md)) {
    // OpenTelemetry events attach to a span, so an event outside every span this layer records is
    // dropped for it.
    if (auto* span = nearest_recorded(current.get(), kOtelLayer); span != nullptr && span->otel)
      otel_->on_event(*span->otel, md, message, fields);
  }
}

std::shared_ptr<SpanState> TelemetrySubscriber::new_span(const Metadata& md, Fields fields,
                                                         std::shared_ptr<SpanState> parent) {
  auto text = text_filter_.on_new_span(md, fields);
  EnvFilter::SpanDecision otel;
  if (otel_filter_) otel = otel_filter_->on_new_span(md, fields);
  // Returning null gives the caller an empty Span, and entering it then does nothing.
  if (!text.record && !otel.record) return nullptr;

  auto span = std::make_shared<TelemetrySpan>();
  span->metadata = md;
  // Index 0 belongs to the text filter and index 1 to the OpenTelemetry filter; a scope is kept
  // only for a filter that records the span.
  span->scope = {text.record ? text.scope : std::nullopt, otel.record ? otel.scope : std::nullopt};
  span->layers = (text.record ? kTextLayer : 0) | (otel.record ? kOtelLayer : 0);
  if (otel.record) {
    // Ancestors this layer skipped are passed over: for A (OpenTelemetry) > B (text only) > new C,
    // C's OpenTelemetry parent is A. With no such ancestor, null is passed and C starts a root.
    const auto* otel_parent = nearest_recorded(parent.get(), kOtelLayer);
    span->otel = otel_->on_new_span(md, fields, otel_parent ? otel_parent->otel.get() : nullptr);
    span->otel_layer = otel_;
  }
  span->fields = std::move(fields);
  span->parent = std::move(parent);
  return span;
}

void TelemetrySubscriber::enter(SpanState& state) {
  auto* span = dynamic_cast<TelemetrySpan*>(&state);
  if (span == nullptr) return;
  if (span->scope[0]) text_filter_.enter_scope(*span->scope[0]);
  if (span->scope[1] && otel_filter_) otel_filter_->enter_scope(*span->scope[1]);
}

void TelemetrySubscriber::exit(SpanState& state) {
  auto* span = dynamic_cast<TelemetrySpan*>(&state);
  if (span == nullptr) return;
  // Scopes are left in the reverse order of enter.
  if (span->scope[1] && otel_filter_) otel_filter_->exit_scope();
  if (span->scope[0]) text_filter_.exit_scope();
}

}  // namespace zur_erovur::telemetry
