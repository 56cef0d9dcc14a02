// The OTLP trace exporter: ExportTraceServiceRequest over a unary gRPC call.
#include <charconv>
#include <mutex>

#include "env_text.hpp"
#include "otel.hpp"
#include "zud/proto/wire.hpp"
#include "zur_erovur/otlp_transport.hpp"

namespace zur_erovur {

namespace {
// Guards the factory slot: set_otlp_transport_factory replaces it and make_otlp_exporter copies
// it, both under this lock.
std::mutex g_factory_mutex;
OtlpTransportFactory& factory_slot() {
  // Allocated once and never deleted, so the slot is never destroyed.
  static auto* slot = new OtlpTransportFactory();
  return *slot;
}
}  // namespace

void set_otlp_transport_factory(OtlpTransportFactory factory) {
  std::lock_guard lock(g_factory_mutex);
  factory_slot() = std::move(factory);
}

namespace otel {

namespace {

namespace wire = zud::proto::wire;

constexpr std::string_view kUserAgent = "zur_erovur-otlp-exporter/3.18.1";

// Writes an AnyValue nested under the caller's field number: strings and Debug text as field 1,
// bool as 2, integers as 3 and doubles as 4.
void put_any_value(std::string& out, std::uint32_t field, const FieldValue& value) {
  auto mark = wire::begin_nested(out, field);
  struct V {
    std::string& out;
    void operator()(const std::string& s) const { wire::put_length_delimited(out, 1, s); }
    void operator()(const Debug& d) const { wire::put_length_delimited(out, 1, d.text); }
    void operator()(bool b) const { wire::put_varint_field(out, 2, b ? 1 : 0); }
    // Negative values are cast to uint64, which gives the usual ten-byte varint form of a negative
    // int64.
    void operator()(std::int64_t i) const { wire::put_varint_field(out, 3, static_cast<std::uint64_t>(i)); }
    void operator()(std::uint64_t u) const {
      // Values above INT64_MAX do not fit the signed field, so they are sent as decimal text: 2^63
      // becomes "9223372036854775808".
      if (u > static_cast<std::uint64_t>(INT64_MAX))
        wire::put_length_delimited(out, 1, std::to_string(u));
      else
        wire::put_varint_field(out, 3, u);
    }
    void operator()(double d) const { wire::put_double_field(out, 4, d); }
  };
  std::visit(V{out}, value);
  wire::end_nested(out, mark);
}

void put_key_value(std::string& out, std::uint32_t field, const KeyValue& kv) {
  auto mark = wire::begin_nested(out, field);
  wire::put_length_delimited(out, 1, kv.key);
  put_any_value(out, 2, kv.value);
  wire::end_nested(out, mark);
}

void put_span(std::string& out, const SpanData& s) {
  auto mark = wire::begin_nested(out, 2);  // ScopeSpans.spans
  // Ids go as raw bytes, not hex. The parent id is written only for a non-root span, and trace
  // state only when it is non-empty.
  wire::put_length_delimited(out, 1, std::string_view(reinterpret_cast<const char*>(s.trace_id.data()), 16));
  wire::put_length_delimited(out, 2, std::string_view(reinterpret_cast<const char*>(s.span_id.data()), 8));
  if (!s.trace_state.empty()) wire::put_length_delimited(out, 3, s.trace_state);
  if (s.has_parent())
    wire::put_length_delimited(out, 4, std::string_view(reinterpret_cast<const char*>(s.parent_span_id.data()), 8));
  wire::put_length_delimited(out, 5, s.name);
  wire::put_varint_field(out, 6, 1);  // SPAN_KIND_INTERNAL
  wire::put_fixed64_field(out, 7, s.start_unix_nano);
  wire::put_fixed64_field(out, 8, s.end_unix_nano);
  for (const auto& kv : s.attributes) put_key_value(out, 9, kv);
  // Only non-zero dropped counts are written, so a span within its limits carries none.
  if (s.dropped_attributes != 0) wire::put_varint_field(out, 10, s.dropped_attributes);
  for (const auto& e : s.events) {
    auto em = wire::begin_nested(out, 11);
    wire::put_fixed64_field(out, 1, e.time_unix_nano);
    wire::put_length_delimited(out, 2, e.name);
    for (const auto& kv : e.attributes) put_key_value(out, 3, kv);
    if (e.dropped_attributes != 0) wire::put_varint_field(out, 4, e.dropped_attributes);
    wire::end_nested(out, em);
  }
  if (s.dropped_events != 0) wire::put_varint_field(out, 12, s.dropped_events);
  // A status message is written only with a set status, and the code is the enum's numeric value.
  if (s.status != StatusCode::Unset) {
    auto sm = wire::begin_nested(out, 15);
    if (!s.status_message.empty()) wire::put_length_delimited(out, 2, s.status_message);
    wire::put_varint_field(out, 3, static_cast<std::uint64_t>(s.status));
    wire::end_nested(out, sm);
  }
  wire::put_fixed32_field(out, 16, s.flags);
  wire::end_nested(out, mark);
}

// OTEL_EXPORTER_OTLP_TRACES_HEADERS, else OTEL_EXPORTER_OTLP_HEADERS: "k=v,k2=v2" with
// percent-encoded values. Keys are lower-cased as gRPC metadata requires.
OtlpMetadata headers_from_env() {
  // The traces-specific variable wins whenever it is set, even to an empty list. The general one
  // is read only when it is unset.
  auto text = env_unicode("OTEL_EXPORTER_OTLP_TRACES_HEADERS");
  if (!text) text = env_unicode("OTEL_EXPORTER_OTLP_HEADERS");
  OtlpMetadata md;
  if (!text) return md;
  for (auto& [key, value] : parse_key_value_list(*text)) {
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    md.emplace_back(std::move(key), std::move(value));
  }
  return md;
}

std::chrono::milliseconds timeout_from_env() {
  // The first variable that parses as a whole unsigned number wins, and 0 is accepted. An
  // unparsable value falls through to the next; with neither, the timeout is 10 s.
  for (const char* name : {"OTEL_EXPORTER_OTLP_TRACES_TIMEOUT", "OTEL_EXPORTER_OTLP_TIMEOUT"}) {
    auto v = env_unicode(name);
    if (!v) continue;
    std::uint64_t ms = 0;
    auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), ms);
    if (ec == std::errc() && p == v->data() + v->size()) return std::chrono::milliseconds(ms);
  }
  return std::chrono::seconds(10);
}

class OtlpExporter final : public SpanExporter {
 public:
  OtlpExporter(std::unique_ptr<OtlpTransport> transport, Resource resource, std::string scope,
               OtlpMetadata metadata, std::chrono::milliseconds timeout)
      : transport_(std::move(transport)), resource_(std::move(resource)), scope_(std::move(scope)),
        metadata_(std::move(metadata)), timeout_(timeout) {}

  bool export_batch(const std::vector<std::unique_ptr<SpanData>>& batch,
                    std::chrono::steady_clock::time_point deadline) override {
    std::string request = encode_export_request(resource_, scope_, batch);
    // The call timeout is the smaller of the configured one and the time left to the deadline, but
    // at least 1 ms: 10 s configured with 300 ms left gives 300 ms, and a passed deadline gives 1
    // ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto timeout = std::max(std::chrono::milliseconds(1), std::min(timeout_, left));
    // Only the call's ok flag is reported, so any failure makes the batch count as lost.
    return transport_->unary_call(kOtlpTraceExportPath, request, metadata_, timeout).ok;
  }

 private:
  std::unique_ptr<OtlpTransport> transport_;
  Resource resource_;
  std::string scope_;
  OtlpMetadata metadata_;
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::string encode_export_request(const Resource& resource, std::string_view scope_name,
                                  const std::vector<std::unique_ptr<SpanData>>& spans) {
  // All spans go into one ResourceSpans holding one ScopeSpans. Each begin_nested is closed by
  // end_nested with its own mark, innermost first.
  std::string out;
  out.reserve(256 + spans.size() * 256);
  auto rs = wire::begin_nested(out, 1);  // ExportTraceServiceRequest.resource_spans
  auto res = wire::begin_nested(out, 1);  // ResourceSpans.resource
  for (const auto& kv : resource.attributes) put_key_value(out, 1, kv);
  wire::end_nested(out, res);
  auto ss = wire::begin_nested(out, 2);  // ResourceSpans.scope_spans
  // The InstrumentationScope carries only its name.
  auto scope = wire::begin_nested(out, 1);
  wire::put_length_delimited(out, 1, scope_name);
  wire::end_nested(out, scope);
  for (const auto& s : spans) put_span(out, *s);
  wire::end_nested(out, ss);
  wire::end_nested(out, rs);
  return out;
}

std::unique_ptr<SpanExporter> make_otlp_exporter(const std::string& endpoint, Resource resource,
                                                 std::string scope_name, std::string& error) {
  // Any set compression variable, even one that is empty or not UTF-8, stops the build with an
  // error naming it. The traces-specific variable is checked first.
  for (const char* name : {"OTEL_EXPORTER_OTLP_TRACES_COMPRESSION", "OTEL_EXPORTER_OTLP_COMPRESSION"}) {
    if (const char* v = std::getenv(name)) {
      error = std::string("unsupported compression algorithm `") + v + "` (" + name + ")";
      return nullptr;
    }
  }
  OtlpTransportFactory factory;
  {
    std::lock_guard lock(g_factory_mutex);
    // The factory is copied under the lock and called after the lock is released.
    factory = factory_slot();
  }
  if (!factory) {
    error = "no gRPC transport available";
    return nullptr;
  }
  auto transport = factory(endpoint, error);
  // A null transport returns null, leaving error as the factory left it.
  if (!transport) return nullptr;
  OtlpMetadata metadata = headers_from_env();
  // user-agent is added after the environment headers.
  metadata.emplace_back("user-agent", std::string(kUserAgent));
  return std::make_unique<OtlpExporter>(std::move(transport), std::move(resource), std::move(scope_name),
                                        std::move(metadata), timeout_from_env());
}

}  // namespace otel
}  // namespace zur_erovur
