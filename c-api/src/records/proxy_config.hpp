// Reader of the proxy configuration given to api_create_client.
#pragma once

#include <optional>
#include <string_view>

#include "zar_ovadevi_zizezi/proxy.hpp"
#include "zud/json/reader.hpp"
#include "zud/json/value.hpp"

namespace zud::api {

// {"type":"system"}, {"type":"no_proxy"} or {"type":"proxy","<kind>":{...}}
// with kind "socksv4", "socksv5" or "http" ("type" anywhere in the object),
// or the array forms ["system"] and ["no_proxy"]. Nothing when the text
// cannot be read; the reader's own reason is left in `r` only.
std::optional<zar_ovadevi_zizezi::ProxyConfig> read_proxy_config_json(std::string_view text);
bool read_proxy_config_json(json::Reader& r, zar_ovadevi_zizezi::ProxyConfig& out);

// The value of "authentication": {"user":..,"password":..} or [user, password];
// null gives no credentials.
bool read_auth_json(json::Reader& r, const json::Value& value, std::optional<zar_ovadevi_zizezi::Auth>& out);

}  // namespace zud::api
