// Parses arbitrary text as a URI and checks that what parses re-parses to the same URI.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "zar_ovadevi_zizezi/uri.hpp"

using zar_ovadevi_zizezi::Uri;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = Uri::try_parse(text);
  auto* uri = std::get_if<Uri>(&r);
  if (uri == nullptr) return 0;
  (void)uri->host_unbracketed();
  (void)uri->port_or_default();
  const std::string printed = uri->text();
  auto again = Uri::try_parse(printed);
  auto* second = std::get_if<Uri>(&again);
  if (second == nullptr || second->text() != printed || second->host() != uri->host() ||
      second->port() != uri->port()) {
    std::abort();
  }
  return 0;
}
