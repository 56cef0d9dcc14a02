// Feeds arbitrary text to the proxy-text reader, the no-proxy list and the
// debug formatter; checks the invariants the channel relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zar_ovadevi_zizezi/proxy_resolve.hpp"
#include "zar_ovadevi_zizezi/system_proxy.hpp"
#include "zar_ovadevi_zizezi/uri.hpp"

using namespace zar_ovadevi_zizezi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto answer = parse_proxy_text(text)) {
    // The proxy URI parses again and never carries user information.
    auto uri = Uri::try_parse(answer->uri);
    const Uri* u = std::get_if<Uri>(&uri);
    if (u == nullptr || u->authority().find('@') != std::string::npos || u->scheme() != answer->scheme) std::abort();
  }

  // The first line is a no-proxy list, the rest a host.
  const std::size_t nl = text.find('\n');
  if (nl != std::string_view::npos) {
    (void)NoProxyList::parse(text.substr(0, nl)).excludes(text.substr(nl + 1));
  }

  // A password in a proxy URI's user information never shows in its debug text.
  if (text.find_first_of("/?#@") == std::string_view::npos) {
    const std::string debug = format_proxy_debug(SocksV4{"socks5://user:" + std::string(text) + "@h/"});
    if (debug != "SocksV4 { dst: \"socks5://user:***@h/\" }") std::abort();
  }
  return 0;
}
