// A small OpenTelemetry SDK: span data, ids, samplers, limits, the batch span
// processor and the layer that turns recorded tracing spans into OpenTelemetry
// spans.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zur_erovur/tracing.hpp"

namespace zur_erovur::otel {

using TraceId = std::array<std::uint8_t, 16>;
using SpanId = std::array<std::uint8_t, 8>;

struct KeyValue {
  std::string key;
  FieldValue value;
};

struct Event {
  std::uint64_t time_unix_nano = 0;
  std::string name;
  std::vector<KeyValue> attributes;
  std::uint32_t dropped_attributes = 0;
};

enum class StatusCode : std::uint8_t { Unset = 0, Ok = 1, Error = 2 };

struct SpanData {
  TraceId trace_id{};
  SpanId span_id{};
  SpanId parent_span_id{};  // all zero for a root span
  std::uint8_t flags = 0;   // bit 0: sampled
  std::string trace_state;
  std::string name;
  std::uint64_t start_unix_nano = 0;
  std::uint64_t end_unix_nano = 0;
  std::vector<KeyValue> attributes;
  std::uint32_t dropped_attributes = 0;
  std::vector<Event> events;
  std::uint32_t dropped_events = 0;
  StatusCode status = StatusCode::Unset;
  std::string status_message;

  bool has_parent() const;
  bool sampled() const { return (flags & 1) != 0; }
};

std::string to_hex(const std::uint8_t* bytes, std::size_t n);
std::uint64_t now_unix_nano();

struct Resource {
  std::vector<KeyValue> attributes;
};

// The SDK's default resource: SDK attributes, then OTEL_RESOURCE_ATTRIBUTES,
// then the service name from OTEL_SERVICE_NAME (else "unknown_service").
Resource default_resource();

// "k1=v1,k2=v2": keys and values trimmed of blanks, values %XX-decoded;
// entries without '=' or with an empty key are skipped.
std::vector<std::pair<std::string, std::string>> parse_key_value_list(std::string_view text);

struct SpanLimits {
  std::size_t events_per_span = 128;
  std::size_t attributes_per_span = 128;
  std::size_t links_per_span = 128;
  std::size_t attributes_per_event = 128;
};

enum class SamplerKind { AlwaysOn, AlwaysOff, TraceIdRatio };
struct Sampler {
  SamplerKind root = SamplerKind::AlwaysOn;
  double ratio = 1.0;
  bool parent_based = false;

  bool should_sample(const TraceId& trace_id, std::optional<bool> parent_sampled) const;
  // OTEL_TRACES_SAMPLER / OTEL_TRACES_SAMPLER_ARG; parent-based always-on when unset.
  static Sampler from_env();
};

class SpanExporter {
 public:
  virtual ~SpanExporter() = default;
  // Exports one batch; returns false when it was lost. Runs on the batch thread.
  virtual bool export_batch(const std::vector<std::unique_ptr<SpanData>>& batch,
                            std::chrono::steady_clock::time_point deadline) = 0;
};

struct BatchConfig {
  std::size_t max_queue_size = 2048;
  std::chrono::milliseconds schedule_delay{5000};
  std::size_t max_export_batch_size = 512;
  std::chrono::milliseconds export_timeout{30000};
  static BatchConfig from_env();
};

// The thread name: Linux allows 15 bytes, so the full name
// "OpenTelemetry.Traces.BatchProcessor" is cut to its first 15.
inline constexpr const char* kBatchThreadName = "OpenTelemetry.T";

class BatchSpanProcessor {
 public:
  BatchSpanProcessor(std::unique_ptr<SpanExporter> exporter, BatchConfig config);
  ~BatchSpanProcessor();
  // Starts the thread; false (with `error`) when it cannot be started.
  bool start(std::string& error);
  // Queues an ended span; drops it when the queue is full.
  void on_end(std::unique_ptr<SpanData> span);

 private:
  void run();

  std::unique_ptr<SpanExporter> exporter_;
  BatchConfig config_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<SpanData>> queue_;
  bool stop_ = false;
  std::thread thread_;
};

class OtelLayer {
 public:
  OtelLayer(std::unique_ptr<BatchSpanProcessor> processor, Sampler sampler, SpanLimits limits);

  std::unique_ptr<SpanData> on_new_span(const Metadata& metadata, const Fields& fields, const SpanData* parent) const;
  void on_event(SpanData& span, const Metadata& metadata, std::string_view message, const Fields& fields) const;
  void on_close(std::unique_ptr<SpanData> span) const;

 private:
  std::unique_ptr<BatchSpanProcessor> processor_;
  Sampler sampler_;
  SpanLimits limits_;
  mutable std::mutex span_mutex_;  // guards events and status of open spans
};

// Chooses and builds the exporter from `exporter_url`; writes its notices on
// standard error. Returns null when there is no trace export.
std::shared_ptr<OtelLayer> build_otel_layer(const std::string& exporter_url, std::string_view service_name);

// Exporters.
std::unique_ptr<SpanExporter> make_file_exporter(std::string directory, std::string file_prefix,
                                                 std::string service_name, Resource resource);
// Returns null and sets `error` when the exporter cannot be built.
std::unique_ptr<SpanExporter> make_otlp_exporter(const std::string& endpoint, Resource resource,
                                                 std::string scope_name, std::string& error);

// Encodes an ExportTraceServiceRequest.
std::string encode_export_request(const Resource& resource, std::string_view scope_name,
                                  const std::vector<std::unique_ptr<SpanData>>& spans);
// Writes one Jaeger JSON document.
std::string encode_jaeger_json(const Resource& resource, std::string_view service_name,
                               const std::vector<std::unique_ptr<SpanData>>& spans);

}  // namespace zur_erovur::otel
