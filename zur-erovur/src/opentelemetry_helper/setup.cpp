#include <locale.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <wctype.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "otel.hpp"
#include "zud/text/utf8.hpp"
#include "subscriber.hpp"
#include "zur_erovur/telemetry.hpp"

namespace zur_erovur {

std::once_flag TELEMETRY_INIT;

namespace {

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Decodes one UTF-8 sequence at `i`; returns false on malformed input.
bool decode_utf8(std::string_view s, std::size_t& i, char32_t& out) {
  auto b0 = static_cast<unsigned char>(s[i]);
  int len;
  char32_t cp;
  if (b0 < 0x80) {
    out = b0;
    ++i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07;
  } else {
    return false;
  }
  if (i + len > s.size()) return false;
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  out = cp;
  i += len;
  return true;
}

void encode_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

locale_t utf8_locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

bool is_cased_letter(char32_t c) {
  locale_t loc = utf8_locale();
  if (loc == static_cast<locale_t>(nullptr)) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return iswalpha_l(static_cast<wint_t>(c), loc) &&
         (towlower_l(static_cast<wint_t>(c), loc) != static_cast<wint_t>(c) ||
          towupper_l(static_cast<wint_t>(c), loc) != static_cast<wint_t>(c));
}

char32_t simple_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  locale_t loc = utf8_locale();
  if (loc == static_cast<locale_t>(nullptr)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

// Records of spdlog's default logger become events; their target is the logger's name.
class BridgeSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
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
    if (name.empty()) return "spdlog";
    static std::mutex m;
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
  logger->set_level(kLevels[max_level > 5 ? 5 : max_level]);
  spdlog::set_default_logger(std::move(logger));
}

}  // namespace

bool is_valid_utf8(std::string_view text) { return zud::text::valid_utf8(text); }

std::string unicode_lowercase(std::string_view s) {
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    if (!decode_utf8(s, i, cp)) {
      cp = 0xFFFD;
      ++i;
    }
    cps.push_back(cp);
  }
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    if (c == 0x0130) {  // capital I with dot above: "i" and a combining dot
      encode_utf8('i', out);
      encode_utf8(0x0307, out);
    } else if (c == 0x03A3) {  // capital sigma: final form at the end of a word
      bool before = i > 0 && is_cased_letter(cps[i - 1]);
      bool after = i + 1 < cps.size() && is_cased_letter(cps[i + 1]);
      encode_utf8(before && !after ? 0x03C2 : 0x03C3, out);
    } else {
      encode_utf8(simple_lower(c), out);
    }
  }
  return out;
}

std::optional<std::string> env_unicode(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

void setup_telemetry(std::string_view filter_env_var, const std::optional<std::string>& exporter_url,
                     std::string_view service_name) {
  // 1-3: directive text and the filter.
  auto raw = env_unicode(std::string(filter_env_var).c_str());
  std::string directives = raw ? unicode_lowercase(*raw) : std::string("off");
  EnvFilter otel_filter = EnvFilter::from_directives(directives, [](std::string_view piece, std::string_view error) {
    std::string line = "ignoring `";
    line.append(piece).append("`: ").append(error).append("\n");
    write_stderr(line);
  });
  // 4-5: the copy goes to the text layer.
  EnvFilter text_filter = otel_filter.copy();
  auto no_color = env_unicode("NO_COLOR");
  telemetry::TextLayer text(!(no_color && !no_color->empty()));
  // 6: the OpenTelemetry layer.
  std::shared_ptr<otel::OtelLayer> layer;
  if (exporter_url) layer = otel::build_otel_layer(*exporter_url, service_name);
  std::optional<EnvFilter> layer_filter;
  if (layer) layer_filter.emplace(std::move(otel_filter));
  // 7-8: compose and install.
  auto subscriber = std::make_shared<telemetry::TelemetrySubscriber>(std::move(text_filter), std::move(text),
                                                                     std::move(layer_filter), std::move(layer));
  const auto max_level = subscriber->max_level();
  if (!try_set_global_subscriber(std::move(subscriber))) {
    write_stderr("failed to set global default subscriber\n");
    return;
  }
  install_bridge(max_level);
}

void init_telemetry_once() {
  setup_telemetry("LOGGING", env_unicode("OPENTELEMETRY"), kServiceName);
}

void start_telemetry_once() { std::call_once(TELEMETRY_INIT, [] { init_telemetry_once(); }); }

}  // namespace zur_erovur
