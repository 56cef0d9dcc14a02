/*
 * Turns recorded tracing spans into OpenTelemetry span data and hands sampled, ended spans to a
 * batch span processor. build_otel_layer picks an OTLP or file exporter from the URL, settles the
 * sampler and limits, starts the processor thread, and wraps the processor in an OtelLayer.
 * on_new_span assigns ids, the sampling flag and attributes; on_event appends events under a
 * mutex; on_close stamps the end time and queues only sampled spans.
 */
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "env_text.hpp"
#include "otel.hpp"
#include "zud/text/percent.hpp"

namespace zur_erovur::otel {

namespace {

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Ids come from a per-thread generator seeded by the system's random source.
std::mt19937_64& id_rng() {
  // thread_local gives each thread its own generator, so drawing ids needs no lock.
  thread_local std::mt19937_64 rng = [] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }();
  return rng;
}

template <std::size_t N>
void fill_random(std::array<std::uint8_t, N>& id) {
  // Bytes are taken little-endian from 64-bit draws: a 16-byte trace id uses two draws and an
  // 8-byte span id uses one. An all-zero result is drawn again because has_parent reads an
  // all-zero id as absent.
  do {
    for (std::size_t i = 0; i < N; i += 8) {
      std::uint64_t v = id_rng()();
      for (std::size_t k = 0; k < 8 && i + k < N; ++k) id[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
  } while (std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b == 0; }));
}

std::optional<std::size_t> env_count(const char* name) {
  auto v = env_unicode(name);
  if (!v) return std::nullopt;
  std::size_t n = 0;
  // The whole value must be decimal digits. A sign, a blank, an overflow or trailing text such as
  // "512 " gives nullopt, so callers keep their default.
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  if (ec != std::errc() || p != v->data() + v->size()) return std::nullopt;
  return n;
}


// If the key already exists, its value is replaced in place and keeps its position; otherwise a
// new pair is appended.
void set_attribute(std::vector<KeyValue>& attrs, std::string key, FieldValue value) {
  for (auto& kv : attrs)
    if (kv.key == key) {
      kv.value = std::move(value);
      return;
    }
  attrs.push_back({std::move(key), std::move(value)});
}

}  // namespace

namespace {
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

std::vector<std::pair<std::string, std::string>> parse_key_value_list(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  // Example: "a = 1,b,=x," yields only (a, 1). b has no '=', =x has an empty key, and the trailing
  // comma leaves empty text, which ends the loop.
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view pair = text.substr(0, comma);
    const auto eq = pair.find('=');
    if (eq != std::string_view::npos) {
      std::string key(trim(pair.substr(0, eq)));
      if (!key.empty()) out.emplace_back(std::move(key), zud::text::percent_decode(trim(pair.substr(eq + 1))));
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

bool SpanData::has_parent() const {
  return std::any_of(parent_span_id.begin(), parent_span_id.end(), [](std::uint8_t b) { return b != 0; });
}

std::string to_hex(const std::uint8_t* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Each byte becomes two lowercase digits, high nibble first: {0x0a, 0xff} gives "0aff".
  std::string out(2 * n, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

std::uint64_t now_unix_nano() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

Resource default_resource() {
  Resource r;
  r.attributes.push_back({"telemetry.sdk.name", std::string("zur_erovur")});
  r.attributes.push_back({"telemetry.sdk.language", std::string("cpp")});
  r.attributes.push_back({"telemetry.sdk.version", std::string("3.18.1")});
  std::optional<std::string> service;
  // Listed pairs overwrite SDK attributes of the same key in place. A listed service.name is also
  // remembered, because the final service.name write below would otherwise replace it.
  if (auto attrs = env_unicode("OTEL_RESOURCE_ATTRIBUTES")) {
    for (auto& [key, value] : parse_key_value_list(*attrs)) {
      if (key == "service.name") service = value;
      set_attribute(r.attributes, std::move(key), std::move(value));
    }
  }
  // A non-empty OTEL_SERVICE_NAME wins: with service.name=a listed and OTEL_SERVICE_NAME=b, the
  // resource ends with service.name=b.
  if (auto name = env_unicode("OTEL_SERVICE_NAME"); name && !name->empty()) service = *name;
  set_attribute(r.attributes, "service.name", service.value_or("unknown_service"));
  return r;
}

bool Sampler::should_sample(const TraceId& trace_id, std::optional<bool> parent_sampled) const {
  // With a parent-based sampler, a child follows its parent's flag. Roots, and every span under a
  // non-parent-based sampler, use the root kind.
  if (parent_based && parent_sampled) return *parent_sampled;
  switch (root) {
    case SamplerKind::AlwaysOn: return true;
    case SamplerKind::AlwaysOff: return false;
    case SamplerKind::TraceIdRatio: {
      // Ratios of 1 or more return early. Smaller ones compare the top 63 bits of the last eight
      // id bytes, read big-endian, with ratio times 2^63. Example: ratio 0.25 samples a trace when
      // byte 8 has its top two bits clear.
      if (ratio >= 1.0) return true;
      std::uint64_t low = 0;
      for (int i = 8; i < 16; ++i) low = (low << 8) | trace_id[i];
      const auto bound = static_cast<std::uint64_t>(std::max(ratio, 0.0) * static_cast<double>(1ULL << 63));
      return (low >> 1) < bound;
    }
  }
  return true;
}

Sampler Sampler::from_env() {
  Sampler s;
  // Without OTEL_TRACES_SAMPLER, or with a name not matched below (parentbased_always_on among
  // them), the sampler stays parent-based always-on.
  s.parent_based = true;
  auto name = env_unicode("OTEL_TRACES_SAMPLER");
  if (!name) return s;
  double ratio = 1.0;
  if (auto arg = env_unicode("OTEL_TRACES_SAMPLER_ARG")) {
    char* end = nullptr;
    double v = std::strtod(arg->c_str(), &end);
    // The argument counts only when it parses completely and lies in [0, 1]; otherwise the ratio
    // stays 1.0.
    if (end != arg->c_str() && *end == '\0' && v >= 0.0 && v <= 1.0) ratio = v;
  }
  if (*name == "always_on") {
    s = {SamplerKind::AlwaysOn, 1.0, false};
  } else if (*name == "always_off") {
    s = {SamplerKind::AlwaysOff, 1.0, false};
  } else if (*name == "traceidratio") {
    s = {SamplerKind::TraceIdRatio, ratio, false};
  } else if (*name == "parentbased_always_off") {
    s = {SamplerKind::AlwaysOff, 1.0, true};
  } else if (*name == "parentbased_traceidratio") {
    s = {SamplerKind::TraceIdRatio, ratio, true};
  }
  return s;
}

BatchConfig BatchConfig::from_env() {
  BatchConfig c;
  if (auto v = env_count("OTEL_BSP_MAX_QUEUE_SIZE")) c.max_queue_size = *v;
  if (auto v = env_count("OTEL_BSP_SCHEDULE_DELAY")) c.schedule_delay = std::chrono::milliseconds(*v);
  if (auto v = env_count("OTEL_BSP_MAX_EXPORT_BATCH_SIZE")) c.max_export_batch_size = *v;
  if (auto v = env_count("OTEL_BSP_EXPORT_TIMEOUT")) c.export_timeout = std::chrono::milliseconds(*v);
  // A batch never exceeds the queue; exports run one at a time.
  if (c.max_export_batch_size > c.max_queue_size) c.max_export_batch_size = c.max_queue_size;
  if (c.max_export_batch_size == 0) c.max_export_batch_size = 1;
  return c;
}

OtelLayer::OtelLayer(std::unique_ptr<BatchSpanProcessor> processor, Sampler sampler, SpanLimits limits)
    : processor_(std::move(processor)), sampler_(sampler), limits_(limits) {}

std::unique_ptr<SpanData> OtelLayer::on_new_span(const Metadata& md, const Fields& fields,
                                                 const SpanData* parent) const {
  auto span = std::make_unique<SpanData>();
  span->start_unix_nano = now_unix_nano();
  span->name = std::string(md.name);
  // A child copies the parent's trace id and trace state and records the parent's span id. A root
  // gets a fresh trace id and no parent flag for the sampler.
  if (parent != nullptr) {
    span->trace_id = parent->trace_id;
    span->parent_span_id = parent->span_id;
    span->trace_state = parent->trace_state;
  } else {
    fill_random(span->trace_id);
  }
  fill_random(span->span_id);
  const bool sampled = sampler_.should_sample(
      span->trace_id, parent != nullptr ? std::optional<bool>(parent->sampled()) : std::nullopt);
  span->flags = sampled ? 1 : 0;
  // Fields fill attributes up to attributes_per_span, and the rest are only counted as dropped.
  // code.namespace goes last and counts toward the same limit.
  for (const auto& f : fields) {
    if (span->attributes.size() < limits_.attributes_per_span)
      span->attributes.push_back({std::string(f.name), f.value});
    else
      ++span->dropped_attributes;
  }
  if (span->attributes.size() < limits_.attributes_per_span)
    span->attributes.push_back({"code.namespace", std::string(md.target)});
  else
    ++span->dropped_attributes;
  return span;
}

void OtelLayer::on_event(SpanData& span, const Metadata& md, std::string_view message, const Fields& fields) const {
  // Events of unsampled spans are discarded, since on_close never queues such spans.
  if (!span.sampled()) return;
  Event e;
  e.time_unix_nano = now_unix_nano();
  e.name = std::string(message);
  auto add = [&](std::string key, FieldValue value) {
    if (e.attributes.size() < limits_.attributes_per_event)
      e.attributes.push_back({std::move(key), std::move(value)});
    else
      ++e.dropped_attributes;
  };
  // level and target take the first two attribute slots of the event, then the fields follow in
  // order. Anything past attributes_per_event is only counted.
  add("level", std::string(level_name(md.level)));
  add("target", std::string(md.target));
  for (const auto& f : fields) add(std::string(f.name), f.value);
  // The event is built before locking, so the lock covers only the span's status and event list.
  std::lock_guard lock(span_mutex_);
  if (md.level == Level::Error) span.status = StatusCode::Error;
  if (span.events.size() < limits_.events_per_span)
    span.events.push_back(std::move(e));
  else
    ++span.dropped_events;
}

void OtelLayer::on_close(std::unique_ptr<SpanData> span) const {
  // The end time is set even for an unsampled span, which is then destroyed here instead of
  // queued.
  span->end_unix_nano = now_unix_nano();
  if (!span->sampled()) return;
  processor_->on_end(std::move(span));
}

std::shared_ptr<OtelLayer> build_otel_layer(const std::string& exporter_url, std::string_view service_name) {
  std::unique_ptr<SpanExporter> exporter;
  Sampler sampler;
  SpanLimits limits;
  if (exporter_url.compare(0, 7, "otlp://") == 0 && exporter_url.size() >= 7) {
    write_stderr("SETUP OTLP\n");
    std::string endpoint = exporter_url;
    for (std::size_t pos = 0; (pos = endpoint.find("otlp://", pos)) != std::string::npos; pos += 7)
      endpoint.replace(pos, 7, "http://");
    Resource resource = default_resource();
    set_attribute(resource.attributes, "service.name", std::string(service_name));
    std::string error;
    exporter = make_otlp_exporter(endpoint, std::move(resource), std::string(service_name), error);
    if (!exporter) {
      write_stderr("failed to build the OTLP span exporter: " + error + "\n");
      return nullptr;
    }
    // The OTLP path ignores the sampler variables and all span-count variables except the link
    // limit. It always samples and allows 16 events and 16 attributes per span.
    sampler = Sampler{SamplerKind::AlwaysOn, 1.0, false};
    limits.events_per_span = 16;
    limits.attributes_per_span = 16;
    if (auto v = env_count("OTEL_SPAN_LINK_COUNT_LIMIT")) limits.links_per_span = *v;
  } else if (exporter_url.compare(0, 7, "file://") == 0 && exporter_url.size() >= 7) {
    std::string prefix = unicode_lowercase(service_name);
    exporter = make_file_exporter(exporter_url.substr(7), std::move(prefix), std::string(service_name),
                                  default_resource());
    sampler = Sampler::from_env();
    if (auto v = env_count("OTEL_SPAN_EVENT_COUNT_LIMIT")) limits.events_per_span = *v;
    if (auto v = env_count("OTEL_SPAN_ATTRIBUTE_COUNT_LIMIT")) limits.attributes_per_span = *v;
    if (auto v = env_count("OTEL_SPAN_LINK_COUNT_LIMIT")) limits.links_per_span = *v;
  } else {
    write_stderr("Incompatible opentelemetry setup: " + exporter_url);
    return nullptr;
  }
  // Exporter ownership passes to the processor, and the processor's passes to the layer. A thread
  // that fails to start makes the whole build return null.
  auto processor = std::make_unique<BatchSpanProcessor>(std::move(exporter), BatchConfig::from_env());
  std::string error;
  if (!processor->start(error)) {
    write_stderr("failed to start the batch span processor thread: " + error + "\n");
    return nullptr;
  }
  return std::make_shared<OtelLayer>(std::move(processor), sampler, limits);
}

}  // namespace zur_erovur::otel
