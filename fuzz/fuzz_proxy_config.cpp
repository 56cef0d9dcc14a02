// Proxy configuration reader: any text is read or refused without a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../c-api/src/records/proxy_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)zud::api::read_proxy_config_json(text);
  return 0;
}
