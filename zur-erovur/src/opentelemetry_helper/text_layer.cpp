// The text log layer: one line per event on standard output,
//   2024-05-01T10:00:00.123456Z  INFO span{a=1}:inner: target: message k=v
// with colour codes unless NO_COLOR turned them off.
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <vector>

#include "subscriber.hpp"

namespace zur_erovur::telemetry {

namespace {

// Out-of-range values fall back to info.
spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Error: return spdlog::level::err;
    case Level::Warn: return spdlog::level::warn;
    case Level::Info: return spdlog::level::info;
    case Level::Debug: return spdlog::level::debug;
    case Level::Trace: return spdlog::level::trace;
  }
  return spdlog::level::info;
}

// The level right-aligned in five columns, upper case.
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  // Registered below as flag %*. Err, critical and any other level print as ERROR, and the padding
  // to five columns keeps messages aligned.
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view name;
    switch (msg.level) {
      case spdlog::level::trace: name = "TRACE"; break;
      case spdlog::level::debug: name = "DEBUG"; break;
      case spdlog::level::info: name = " INFO"; break;
      case spdlog::level::warn: name = " WARN"; break;
      default: name = "ERROR"; break;
    }
    dest.append(name.data(), name.data() + name.size());
  }
  // Required so spdlog can copy the pattern formatter together with its custom flag.
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kItalic = "\x1b[3m";
constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

TextLayer::TextLayer(bool ansi) : ansi_(ansi) {
  // Colour mode follows ansi, so escape codes are never written when colour is off, even to a
  // terminal.
  auto sink = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(ansi ? spdlog::color_mode::always
                                                                              : spdlog::color_mode::never);
  if (ansi) {
    sink->set_color(spdlog::level::trace, sink->magenta);
    sink->set_color(spdlog::level::debug, sink->blue);
    sink->set_color(spdlog::level::info, sink->green);
    sink->set_color(spdlog::level::warn, sink->yellow);
    sink->set_color(spdlog::level::err, sink->red);
  }
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  formatter->add_flag<LevelFlag>('*');
  // UTC time with fractional seconds, dimmed when coloured. %^ and %$ bound the part spdlog
  // colours by level, which is only the level name.
  formatter->set_pattern(ansi ? "\x1b[2m%Y-%m-%dT%H:%M:%S.%fZ\x1b[0m %^%*%$ %v" : "%Y-%m-%dT%H:%M:%S.%fZ %* %v");
  sink->set_formatter(std::move(formatter));
  logger_ = std::make_shared<spdlog::logger>("zur_erovur.text", std::move(sink));
  // Every level passes because the subscriber's filter already chose which events reach on_event;
  // flushing at trace means a flush after each line.
  logger_->set_level(spdlog::level::trace);
  logger_->flush_on(spdlog::level::trace);
}

void TextLayer::on_event(const Metadata& md, std::string_view message, const Fields& fields,
                         const SpanState* current) const {
  std::string line;
  // Adds the style and reset codes only when colour is on, so plain output carries no escape
  // codes.
  auto styled = [&](std::string_view style, std::string_view text) {
    if (ansi_) line += style;
    line += text;
    if (ansi_) line += kReset;
  };
  // Renders name=value pairs separated by spaces; leading_space also puts a space before the first
  // pair.
  auto append_fields = [&](const Fields& fs, bool leading_space) {
    bool first = !leading_space;
    for (const auto& f : fs) {
      if (!first) line += ' ';
      first = false;
      styled(kItalic, f.name);
      styled(kDim, "=");
      line += render_field_value(f.value);
    }
  };

  std::vector<const TelemetrySpan*> spans;
  // Collects text-recorded spans from innermost outward, skipping spans that only the other layer
  // records.
  for (const auto* s = nearest_recorded(current, kTextLayer); s != nullptr;
       s = nearest_recorded(s->parent.get(), kTextLayer))
    spans.push_back(s);
  // Printed outermost first. For outer{a=1} containing inner with no fields, target t, message m
  // and field k=v, the line body is outer{a=1}:inner: t: m k=v.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    styled(kBold, (*it)->metadata.name);
    if (!(*it)->fields.empty()) {
      styled(kBold, "{");
      append_fields((*it)->fields, false);
      styled(kBold, "}");
    }
    styled(kDim, ":");
  }
  if (!spans.empty()) line += ' ';
  styled(kDim, md.target);
  styled(kDim, ":");
  line += ' ';
  line += message;
  // With an empty message, the first field follows directly after the space that comes after the
  // target.
  append_fields(fields, !message.empty());
  logger_->log(to_spdlog(md.level), std::string_view(line));
}

}  // namespace zur_erovur::telemetry
