// Reader of the proxy configuration given to api_create_client.
#pragma once

#include <optional>
#include <string_view>

#include "zar_ovadevi_zizezi/proxy.hpp"

namespace zud::api {

// {"type":"system"}, {"type":"no_proxy"} or {"type":"proxy","<kind>":{...}}
// with kind "socksv4", "socksv5" or "http" ("type" anywhere in the object),
// or the array forms ["system"] and ["no_proxy"]. Nothing when the text
// cannot be read; the reader's own reason is left in `r` only.
std::optional<zar_ovadevi_zizezi::ProxyConfig> read_proxy_config_json(std::string_view text);

}  // namespace zud::api
