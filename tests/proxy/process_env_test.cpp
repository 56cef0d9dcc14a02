// Reads the real process environment; kept in its own executable because it
// sets variables (every test runs in a process of its own).
#include <gtest/gtest.h>
#include <stdlib.h>

#include "zar_ovadevi_zizezi/proxy_resolve.hpp"

namespace zar_ovadevi_zizezi {
namespace {

void clear_proxy_variables() {
  for (const char* name : {"REQUEST_METHOD", "ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy", "HTTPS_PROXY",
                           "https_proxy", "NO_PROXY", "no_proxy"}) {
    ::unsetenv(name);
  }
}

TEST(ProcessEnvironmentProxy, EachResolutionReadsTheEnvironmentAgain) {
  clear_proxy_variables();
  EXPECT_EQ(resolve_proxy(proxy_config::FromSystem{}, "https://svc:1"), std::nullopt);

  ::setenv("https_proxy", "socks5://u:p@127.0.0.1:1080", 1);
  EXPECT_EQ(resolve_proxy(proxy_config::FromSystem{}, "https://svc:1"),
            Proxy(SocksV5{"socks5://127.0.0.1:1080/", Auth{.user = "u", .password = "p"}}));

  ::setenv("NO_PROXY", "svc", 1);
  EXPECT_EQ(resolve_proxy(proxy_config::FromSystem{}, "https://svc:1"), std::nullopt);

  ::unsetenv("NO_PROXY");
  ::setenv("REQUEST_METHOD", "GET", 1);
  EXPECT_EQ(resolve_proxy(proxy_config::FromSystem{}, "https://svc:1"), std::nullopt);
  clear_proxy_variables();
}

}  // namespace
}  // namespace zar_ovadevi_zizezi
