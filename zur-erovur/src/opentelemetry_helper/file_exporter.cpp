// Writes each batch as one Jaeger JSON document to a new file
// "{dir}/{prefix}-{unix seconds}.json"; later batches of the same second go to
// "{prefix}-{unix seconds}-1.json", "-2", ... Existing files are never replaced.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>

#include "otel.hpp"
#include "zud/json/buffer.hpp"
#include "zud/json/escape.hpp"

namespace zur_erovur::otel {

namespace {

void append_u64(zud::json::Buffer& out, std::uint64_t v) { out.append(std::to_string(v)); }

// Writes one Jaeger tag object: the key, then a type and value chosen by the value's alternative.
// Debug values are written as strings.
void append_tag(zud::json::Buffer& out, std::string_view key, const FieldValue& value) {
  out.append("{\"key\":");
  zud::json::append_json_string(out, key);
  struct V {
    zud::json::Buffer& out;
    void operator()(const std::string& s) const {
      out.append(",\"type\":\"string\",\"value\":");
      zud::json::append_json_string(out, s);
    }
    void operator()(const Debug& d) const { (*this)(d.text); }
    void operator()(bool b) const { out.append(b ? ",\"type\":\"bool\",\"value\":true" : ",\"type\":\"bool\",\"value\":false"); }
    void operator()(std::int64_t i) const {
      out.append(",\"type\":\"int64\",\"value\":");
      out.append(std::to_string(i));
    }
    void operator()(std::uint64_t i) const {
      out.append(",\"type\":\"int64\",\"value\":");
      out.append(std::to_string(i));
    }
    void operator()(double d) const {
      // JSON has no NaN or infinity, so such values are rendered by render_field_value and sent
      // back through this visitor instead of as float64.
      if (!std::isfinite(d)) return (*this)(render_field_value(d));
      char buf[32];
      // to_chars writes the shortest text that reads back to the same double. The result is not
      // NUL-terminated, so its length comes from r.ptr.
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      out.append(",\"type\":\"float64\",\"value\":");
      out.append(buf, static_cast<std::size_t>(r.ptr - buf));
    }
  };
  std::visit(V{out}, value);
  out.push_back('}');
}

// Writes a JSON array by calling each for every item, with commas only between items; an empty
// list yields [].
template <class List, class Fn>
void append_list(zud::json::Buffer& out, const List& list, Fn&& each) {
  out.push_back('[');
  bool first = true;
  for (const auto& item : list) {
    if (!first) out.push_back(',');
    first = false;
    each(item);
  }
  out.push_back(']');
}

class FileExporter final : public SpanExporter {
 public:
  FileExporter(std::string directory, std::string prefix, std::string service, Resource resource)
      : directory_(std::move(directory)), prefix_(std::move(prefix)), service_(std::move(service)),
        resource_(std::move(resource)) {}

  // The deadline is not used. An empty directory means the current one, and a directory that
  // cannot be created fails the batch.
  bool export_batch(const std::vector<std::unique_ptr<SpanData>>& batch,
                    std::chrono::steady_clock::time_point) override {
    std::string document = encode_jaeger_json(resource_, service_, batch);
    std::filesystem::path dir = directory_.empty() ? std::filesystem::path(".") : std::filesystem::path(directory_);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return false;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // The suffix counter is per second, so a new second starts again at the bare name:
    // prefix-100.json, then prefix-100-1.json, and so on.
    if (seconds != last_second_) {
      last_second_ = seconds;
      next_suffix_ = 0;
    }
    const std::string base = (dir / (prefix_ + "-" + std::to_string(seconds))).string();
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      std::string path = base;
      if (next_suffix_ != 0) path.append("-").append(std::to_string(next_suffix_));
      path.append(".json");
      // O_EXCL makes creation fail with EEXIST when the name is taken, which is how existing files
      // are kept. That case moves on to the next suffix; any other error fails the batch.
      const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno != EEXIST) return false;
        ++next_suffix_;
        continue;
      }
      // Advanced on success too, so the next batch in the same second tries the following name
      // first.
      ++next_suffix_;
      const bool written = write_all(fd, document);
      // A failed write or close removes the file, so no partial document is left under that name.
      if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        return false;
      }
      return true;
    }
    return false;
  }

 private:
  // Names tried for one batch before it is given up.
  static constexpr int kMaxNameAttempts = 1000;

  // Loops over short writes and retries on EINTR. A zero-byte write counts as failure, so the loop
  // cannot spin.
  static bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::write(fd, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  std::string directory_, prefix_, service_;
  Resource resource_;
  // The second of the last batch and the suffix its next file tries first.
  std::int64_t last_second_ = -1;
  std::uint64_t next_suffix_ = 0;
};

}  // namespace

std::string encode_jaeger_json(const Resource& resource, std::string_view service_name,
                               const std::vector<std::unique_ptr<SpanData>>& spans) {
  // Traces in order of their first span.
  std::vector<std::pair<TraceId, std::vector<const SpanData*>>> traces;
  // Grouping uses a linear search over the traces found so far, so the spans of one trace stay in
  // arrival order.
  for (const auto& s : spans) {
    auto it = std::find_if(traces.begin(), traces.end(), [&](const auto& t) { return t.first == s->trace_id; });
    if (it == traces.end()) it = traces.insert(traces.end(), {s->trace_id, {}});
    it->second.push_back(s.get());
  }
  zud::json::Buffer out(4096);
  out.append("{\"data\":");
  // Each trace becomes one Jaeger trace object whose spans all refer to the single process p1
  // declared in that trace's own processes map.
  append_list(out, traces, [&](const auto& trace) {
    const std::string trace_hex = to_hex(trace.first.data(), trace.first.size());
    out.append("{\"traceID\":\"");
    out.append(trace_hex);
    out.append("\",\"spans\":");
    append_list(out, trace.second, [&](const SpanData* s) {
      out.append("{\"traceID\":\"");
      out.append(trace_hex);
      out.append("\",\"spanID\":\"");
      out.append(to_hex(s->span_id.data(), s->span_id.size()));
      out.append("\",\"flags\":");
      append_u64(out, s->flags);
      out.append(",\"operationName\":");
      zud::json::append_json_string(out, s->name);
      out.append(",\"references\":[");
      // Only spans with a non-zero parent id get a CHILD_OF reference; a root span has an empty
      // references array.
      if (s->has_parent()) {
        out.append("{\"refType\":\"CHILD_OF\",\"traceID\":\"");
        out.append(trace_hex);
        out.append("\",\"spanID\":\"");
        out.append(to_hex(s->parent_span_id.data(), s->parent_span_id.size()));
        out.append("\"}");
      }
      out.append("],\"startTime\":");
      // Jaeger times are microseconds, so nanoseconds are divided by 1000 and truncated: 1,234,999
      // ns becomes 1234.
      append_u64(out, s->start_unix_nano / 1000);
      out.append(",\"duration\":");
      append_u64(out, (s->end_unix_nano - s->start_unix_nano) / 1000);
      out.append(",\"tags\":");
      // The library name and span.kind are appended to a copy of the attributes. An Error status
      // also appends the otel.status_code and error tags.
      std::vector<KeyValue> tags = s->attributes;
      tags.push_back({"otel.library.name", std::string(service_name)});
      tags.push_back({"span.kind", std::string("internal")});
      if (s->status == StatusCode::Error) {
        tags.push_back({"otel.status_code", std::string("ERROR")});
        tags.push_back({"error", true});
      }
      append_list(out, tags, [&](const KeyValue& kv) { append_tag(out, kv.key, kv.value); });
      out.append(",\"logs\":");
      append_list(out, s->events, [&](const Event& e) {
        out.append("{\"timestamp\":");
        append_u64(out, e.time_unix_nano / 1000);
        out.append(",\"fields\":");
        // The event name goes first as the event field, followed by the event's attributes.
        std::vector<KeyValue> fields{{"event", e.name}};
        fields.insert(fields.end(), e.attributes.begin(), e.attributes.end());
        append_list(out, fields, [&](const KeyValue& kv) { append_tag(out, kv.key, kv.value); });
        out.push_back('}');
      });
      out.append(",\"processID\":\"p1\",\"warnings\":null}");
    });
    out.append(",\"processes\":{\"p1\":{\"serviceName\":");
    zud::json::append_json_string(out, service_name);
    out.append(",\"tags\":");
    std::vector<KeyValue> process_tags;
    // service.name is left out of the process tags because it is already written as serviceName.
    for (const auto& kv : resource.attributes)
      if (kv.key != "service.name") process_tags.push_back(kv);
    append_list(out, process_tags, [&](const KeyValue& kv) { append_tag(out, kv.key, kv.value); });
    out.append("}},\"warnings\":null}");
  });
  // The envelope's total, limit and offset are always written as 0.
  out.append(",\"total\":0,\"limit\":0,\"offset\":0,\"errors\":null}");
  return std::string(out.view());
}

std::unique_ptr<SpanExporter> make_file_exporter(std::string directory, std::string file_prefix,
                                                 std::string service_name, Resource resource) {
  // Only constructs the exporter; no directory or file is touched until the first batch.
  return std::make_unique<FileExporter>(std::move(directory), std::move(file_prefix), std::move(service_name),
                                        std::move(resource));
}

}  // namespace zur_erovur::otel
