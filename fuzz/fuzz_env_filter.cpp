// Directive text for the log filter: parsing must never crash, and the
// filter must answer for events and spans of any target.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zur_erovur/env_filter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto filter = zur_erovur::EnvFilter::from_directives(text, [](std::string_view, std::string_view) {});
  for (auto level : {zur_erovur::Level::Error, zur_erovur::Level::Debug}) {
    zur_erovur::Metadata event{level, "zud_adevoded_client", {}};
    (void)filter.enabled(event);
    zur_erovur::Metadata span{level, "zar_ovadevi_zizezi", "new"};
    auto d = filter.on_new_span(span, {{"borehole", std::string("b-1")}});
    if (d.scope) {
      filter.enter_scope(*d.scope);
      (void)filter.enabled(event);
      filter.exit_scope();
    }
  }
  return 0;
}
