/*
 * Starts telemetry once per process: it reads filter directives from an environment variable,
 * builds a text layer and, when an exporter URL is given, an OpenTelemetry layer, and installs a
 * subscriber combining them as the global one. Both layers start from the same parsed directives,
 * with the text layer getting a copy. After a successful install, spdlog's default logger is
 * replaced by one whose sink forwards records as events into that subscriber, so code logging
 * through spdlog reaches the same layers. A failed install is reported on standard error and
 * leaves spdlog untouched.
 */
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <mutex>
#include <set>

#include "env_text.hpp"
#include "otel.hpp"
#include "subscriber.hpp"
#include "zur_erovur/telemetry.hpp"

namespace zur_erovur {

namespace {

// The process-wide once guard of start-up.
std::once_flag TELEMETRY_INIT;

// Writes the bytes and flushes straight away; start-up problems are reported here because they
// cannot go through the subscriber being set up.
void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Records of spdlog's default logger become events; their target is the logger's name.
class BridgeSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  // Maps spdlog levels onto Level, folding critical into Error; off and any other value drop the
  // record. The record then passes the global level gate and is sent with no fields.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    Level level;
    switch (msg.level) {
      case spdlog::level::trace: level = Level::Trace; break;
      case spdlog::level::debug: level = Level::Debug; break;
      case spdlog::level::info: level = Level::Info; break;
      case spdlog::level::warn: level = Level::Warn; break;
      case spdlog::level::err:
      case spdlog::level::critical: level = Level::Error; break;
      default: return;
    }
    if (!level_enabled(level)) return;
    std::string_view target = intern(std::string_view(msg.logger_name.data(), msg.logger_name.size()));
    detail::dispatch_event(level, target, std::string_view(msg.payload.data(), msg.payload.size()), {});
  }
  void flush_() override {}

 private:
  // Event targets need static storage.
  static std::string_view intern(std::string_view name) {
    // The default logger is created with an empty name, so its records get the target spdlog.
    if (name.empty()) return "spdlog";
    static std::mutex m;
    // Allocated and never freed, so returned views stay valid even during static destruction. The
    // node-based set keeps each string's address fixed as names are added, and std::less<> lets a
    // string_view be looked up without building a string.
    static auto* names = new std::set<std::string, std::less<>>();
    std::lock_guard lock(m);
    auto it = names->find(name);
    if (it == names->end()) it = names->emplace(name).first;
    return *it;
  }
};

void install_bridge(std::uint8_t max_level) {
  auto logger = std::make_shared<spdlog::logger>("", std::make_shared<BridgeSink>());
  static constexpr spdlog::level::level_enum kLevels[] = {spdlog::level::off,  spdlog::level::err,
                                                          spdlog::level::warn, spdlog::level::info,
                                                          spdlog::level::debug, spdlog::level::trace};
  // Indexed by the subscriber's max level: 0 turns the logger off, 1 keeps only errors, up to 5
  // for trace. For example, 3 selects info, so spdlog drops debug and trace calls before they
  // reach the sink; larger values clamp to trace.
  logger->set_level(kLevels[max_level > 5 ? 5 : max_level]);
  spdlog::set_default_logger(std::move(logger));
}

}  // namespace

void setup_telemetry(std::string_view filter_env_var, const std::optional<std::string>& exporter_url,
                     std::string_view service_name) {
  // 1-3: directive text and the filter.
  auto raw = env_unicode(std::string(filter_env_var).c_str());
  // Without the variable nothing is enabled; its text is lowercased before parsing.
  std::string directives = raw ? unicode_lowercase(*raw) : std::string("off");
  // Each unparsable piece is skipped and reported on standard error instead of failing start-up.
  EnvFilter otel_filter = EnvFilter::from_directives(directives, [](std::string_view piece, std::string_view error) {
    std::string line = "ignoring `";
    line.append(piece).append("`: ").append(error).append("\n");
    write_stderr(line);
  });
  // 4-5: the copy goes to the text layer.
  EnvFilter text_filter = otel_filter.copy();
  auto no_color = env_unicode("NO_COLOR");
  // Colour stays on unless NO_COLOR is set to a non-empty value; an empty NO_COLOR keeps colour.
  telemetry::TextLayer text(!(no_color && !no_color->empty()));
  // 6: the OpenTelemetry layer.
  std::shared_ptr<otel::OtelLayer> layer;
  if (exporter_url) layer = otel::build_otel_layer(*exporter_url, service_name);
  std::optional<EnvFilter> layer_filter;
  // The filter is passed on only when a layer exists; with no exporter URL, or a null layer from
  // the builder, the OpenTelemetry side is absent.
  if (layer) layer_filter.emplace(std::move(otel_filter));
  // 7-8: compose and install.
  auto subscriber = std::make_shared<telemetry::TelemetrySubscriber>(std::move(text_filter), std::move(text),
                                                                     std::move(layer_filter), std::move(layer));
  // Read before the move below empties the pointer.
  const auto max_level = subscriber->max_level();
  if (!try_set_global_subscriber(std::move(subscriber))) {
    write_stderr("failed to set global default subscriber\n");
    return;
  }
  // Done only after the subscriber is global, so bridged records have a destination and spdlog's
  // level matches the subscriber's.
  install_bridge(max_level);
}

void init_telemetry_once() {
  setup_telemetry("LOGGING", env_unicode("OPENTELEMETRY"), kServiceName);
}

// Later calls do nothing; if initialisation throws, the flag stays unset and a later call tries
// again.
void start_telemetry_once() { std::call_once(TELEMETRY_INIT, [] { init_telemetry_once(); }); }

}  // namespace zur_erovur
