/*
 * Checks how resolve_proxy chooses a proxy for an endpoint from a configuration, environment
 * variables and Internet Settings values, plus the pieces that feed it: the no-proxy list matcher,
 * the proxy text parser and the debug formatter that hides secrets. describe flattens any resolved
 * std::optional<Proxy> into one short string, so every table states its expectation as text.
 * resolve_system fixes the configuration to FromSystem and defaults to empty settings and
 * kEndpoint, so most cases vary only the environment map or the settings map. The table loops
 * attach a trace naming each case, so a failing expectation shows which input broke.
 */
#include <gtest/gtest.h>

#include <string>

#include "fakes.hpp"
#include "zar_ovadevi_zizezi/proxy_resolve.hpp"
#include "zar_ovadevi_zizezi/uri.hpp"

namespace zar_ovadevi_zizezi {
namespace {

using testing::FakeInternetSettings;
using Env = std::map<std::string, std::string>;
using Reg = std::map<std::string, RegistryValue>;

// The default endpoint: its host svc.example is what the NO_PROXY and ProxyOverride entries below
// match or miss, and its https scheme is why only the HTTPS and ALL texts can yield a proxy here.
constexpr const char* kEndpoint = "https://svc.example:50051";

// Gives "none" for an empty optional, else the kind, its dst and any credentials, so one EXPECT_EQ
// compares the kind and every field at once.
std::string describe(const std::optional<Proxy>& p) {
  if (!p) return "none";
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // The branch is chosen at compile time for each variant alternative, so each one reads
        // only the fields its own type has.
        if constexpr (std::is_same_v<T, SocksV4>) {
          return "socks4 " + v.dst;
        } else if constexpr (std::is_same_v<T, SocksV5>) {
          return "socks5 " + v.dst + (v.auth ? " " + v.auth->user + "/" + v.auth->password : "");
        } else {
          return "tunnel " + v.dst + (v.auth ? " " + *v.auth : "");
        }
      },
      *p);
}

// Builds a MapEnvironment from env on each call, so every case starts from exactly the variables
// it lists and nothing else.
std::string resolve_system(const Env& env, const FakeInternetSettings& reg = FakeInternetSettings(),
                           const std::string& endpoint = kEndpoint) {
  return describe(resolve_proxy(proxy_config::FromSystem{}, endpoint, MapEnvironment(env), reg));
}

// Only FromSystem looks at the environment and settings: NoProxy gives nothing even with
// HTTPS_PROXY set, and a given Proxy comes back unchanged.
TEST(ResolveProxy, ConfigurationKindsOtherThanSystem) {
  const MapEnvironment env({{"HTTPS_PROXY", "http://p:3128"}, {"NO_PROXY", "*"}});
  const FakeInternetSettings reg;
  EXPECT_EQ(resolve_proxy(proxy_config::NoProxy{}, kEndpoint, env, reg), std::nullopt);
  // NO_PROXY is "*", which excludes every host, yet the given proxy is still returned: the
  // exclusion list plays no part for an explicit proxy.
  const Proxy given = SocksV5{"socks5://anything", Auth{.user = "u", .password = "p"}};
  EXPECT_EQ(resolve_proxy(given, kEndpoint, env, reg), given);
  // A dst that is not a URI, an auth holding a newline and an empty endpoint are all returned
  // untouched, with no parsing of any of them.
  const Proxy garbage = Tunnel{"not a uri", std::string("x\ny")};
  EXPECT_EQ(resolve_proxy(garbage, "", env, reg), garbage);
}

// The cases fix upper-case over lower-case, HTTPS over ALL, a set-but-empty or non-UTF-8 value,
// any REQUEST_METHOD (even empty) turning the environment off, scheme-less texts defaulting to
// http, paths dropped and a trailing slash added, and user information becoming credentials.
TEST(ResolveProxy, EnvironmentTable) {
  // expected is in describe's format; the env map is std::map, so duplicate names cannot occur
  // within one case.
  const struct {
    Env env;
    std::string expected;
  } cases[] = {
      {{}, "none"},
      {{{"HTTPS_PROXY", "http://p:3128"}}, "tunnel http://p:3128/"},
      {{{"https_proxy", "http://lower:1"}}, "tunnel http://lower:1/"},
      {{{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", "http://lower:1"}}, "tunnel http://upper:1/"},
      // Set but empty hides the lower-case variable; the all text applies.
      {{{"HTTPS_PROXY", ""}, {"https_proxy", "http://lower:1"}}, "none"},
      {{{"HTTPS_PROXY", ""}, {"https_proxy", "http://lower:1"}, {"ALL_PROXY", "http://all:1"}},
       "tunnel http://all:1/"},
      // Not UTF-8 counts as absent.
      {{{"HTTPS_PROXY", "http://\xff:1"}, {"https_proxy", "http://lower:1"}}, "tunnel http://lower:1/"},
      // The endpoint is https: the http variables never decide.
      {{{"HTTP_PROXY", "http://p:1"}, {"http_proxy", "http://p:2"}}, "none"},
      {{{"all_proxy", "socks5://a:1"}}, "socks5 socks5://a:1/"},
      {{{"ALL_PROXY", "socks5://a:1"}, {"all_proxy", "socks5://b:1"}}, "socks5 socks5://a:1/"},
      // Unparsable or unsupported https text falls back to the all text.
      {{{"HTTPS_PROXY", "ftp://p:21"}, {"ALL_PROXY", "http://all:1"}}, "tunnel http://all:1/"},
      {{{"HTTPS_PROXY", "bad host:1"}, {"ALL_PROXY", "http://all:1"}}, "tunnel http://all:1/"},
      {{{"HTTPS_PROXY", "Socks5://p:1"}}, "none"},
      {{{"REQUEST_METHOD", "GET"}, {"HTTPS_PROXY", "http://p:1"}, {"ALL_PROXY", "http://p:1"}}, "none"},
      {{{"REQUEST_METHOD", ""}, {"HTTPS_PROXY", "http://p:1"}}, "none"},
      // Proxy texts.
      {{{"HTTPS_PROXY", "proxy.lan:8080"}}, "tunnel http://proxy.lan:8080/"},
      {{{"HTTPS_PROXY", "HTTPS://p"}}, "tunnel https://p/"},
      {{{"HTTPS_PROXY", "http://p:1/some/path?x=1#f"}}, "tunnel http://p:1/"},
      {{{"HTTPS_PROXY", "http://[::1]:3128"}}, "tunnel http://[::1]:3128/"},
      {{{"HTTPS_PROXY", "http://alice:secret@p:1"}}, "tunnel http://p:1/ Basic YWxpY2U6c2VjcmV0"},
      {{{"HTTPS_PROXY", "alice:secret@p:1"}}, "tunnel http://p:1/ Basic YWxpY2U6c2VjcmV0"},
      {{{"HTTPS_PROXY", "http://alice@p:1"}}, "tunnel http://p:1/ Basic YWxpY2U6"},
      // %XX decoding: "al%69ce:p%40ss%3a" is alice:p@ss:
      {{{"HTTPS_PROXY", "http://al%69ce:p%40ss%3a@p:1"}}, "tunnel http://p:1/ Basic YWxpY2U6cEBzczo="},
      // Bytes that are not UTF-8 become U+FFFD: "\xff" -> "\xef\xbf\xbd".
      {{{"HTTPS_PROXY", "http://%ff:x@p:1"}}, "tunnel http://p:1/ Basic 77+9Ong="},
      // An unescaped '@' in the password stays in the password, not in the proxy URI.
      {{{"HTTPS_PROXY", "http://u:p@ss@p:1"}}, "tunnel http://p:1/ Basic dTpwQHNz"},
      {{{"HTTPS_PROXY", "socks5://bob:pw%21@s:1080"}}, "socks5 socks5://s:1080/ bob/pw!"},
      {{{"HTTPS_PROXY", "socks5h://bob@s"}}, "socks5 socks5h://s/ bob/"},
      {{{"HTTPS_PROXY", "socks4://bob:pw@s:1080"}}, "socks4 socks4://s:1080/"},
      {{{"HTTPS_PROXY", "socks4a://s:1080"}}, "socks4 socks4a://s:1080/"},
      {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "svc.example"}}, "none"},
      {{{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", ".example"}}, "none"},
      {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", ""}, {"no_proxy", "svc.example"}}, "tunnel http://p:1/"},
      {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "other.example, 10.0.0.0/8"}}, "tunnel http://p:1/"},
  };
  // The trace lists the case's variables in the map's sorted order, which is enough to tell the
  // cases apart in a failure report.
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& [k, v] : c.env) trace += k + "=" + v + " ";
    SCOPED_TRACE(trace);
    EXPECT_EQ(resolve_system(c.env), c.expected);
  }
}

TEST(ResolveProxy, EndpointsThatDoNotParseOrAreExcluded) {
  const Env env{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "::1,127.0.0.0/8"}};
  EXPECT_EQ(resolve_system(env, {}, "https://a b:1"), "none");
  EXPECT_EQ(resolve_system(env, {}, "https://::1:443"), "none");
  EXPECT_EQ(resolve_system(env, {}, "https://[::1]:443"), "none");
  EXPECT_EQ(resolve_system(env, {}, "https://127.0.0.2:443"), "none");
  EXPECT_EQ(resolve_system(env, {}, "https://[::2]:443"), "tunnel http://p:1/");
  EXPECT_EQ(resolve_system(env, {}, "http://svc:80"), "none");  // no http text
  EXPECT_EQ(resolve_system({{"ALL_PROXY", "http://p:1"}}, {}, "http://svc:80"), "tunnel http://p:1/");
  EXPECT_EQ(resolve_system({{"ALL_PROXY", "http://p:1"}}, {}, "ftp://svc:21"), "none");
}

// ProxyEnable turns the settings on only as a non-zero DWORD or a QWORD that fits in 32 bits: 7
// enables, while 0x100000001 does not, though its low half is non-zero. A string "1" or a missing
// flag leaves the settings unused. ProxyServer must be a UTF-8 string; trailing NULs are dropped,
// and a per-scheme "http=...;https=..." text yields no proxy.
TEST(ResolveProxy, InternetSettingsTable) {
  const RegistryValue on = RegDword{1};
  const RegistryValue server = RegSz{"proxy.lan:8080"};
  const struct {
    std::string name;
    Env env;
    Reg reg;
    std::string expected;
  } cases[] = {
      {"dword enables", {}, {{"ProxyEnable", on}, {"ProxyServer", server}}, "tunnel http://proxy.lan:8080/"},
      {"qword in 32 bits", {}, {{"ProxyEnable", RegQword{7}}, {"ProxyServer", server}}, "tunnel http://proxy.lan:8080/"},
      {"qword beyond 32 bits", {}, {{"ProxyEnable", RegQword{0x100000001ull}}, {"ProxyServer", server}}, "none"},
      {"zero", {}, {{"ProxyEnable", RegDword{0}}, {"ProxyServer", server}}, "none"},
      {"string flag", {}, {{"ProxyEnable", RegSz{"1"}}, {"ProxyServer", server}}, "none"},
      {"missing flag", {}, {{"ProxyServer", server}}, "none"},
      {"expand sz with NULs", {}, {{"ProxyEnable", on}, {"ProxyServer", RegExpandSz{std::string("p:1\0\0", 5)}}},
       "tunnel http://p:1/"},
      {"binary server", {{"ALL_PROXY", "http://all:1"}}, {{"ProxyEnable", on}, {"ProxyServer", RegOther{3}}},
       "tunnel http://all:1/"},
      {"server not UTF-8", {{"ALL_PROXY", "http://all:1"}}, {{"ProxyEnable", on}, {"ProxyServer", RegSz{"p\xfe:1"}}},
       "tunnel http://all:1/"},
      {"server before all", {{"ALL_PROXY", "http://all:1"}}, {{"ProxyEnable", on}, {"ProxyServer", server}},
       "tunnel http://proxy.lan:8080/"},
      {"env https wins", {{"HTTPS_PROXY", "http://env:1"}}, {{"ProxyEnable", on}, {"ProxyServer", server}},
       "tunnel http://env:1/"},
      {"empty env https gives way", {{"HTTPS_PROXY", ""}}, {{"ProxyEnable", on}, {"ProxyServer", server}},
       "tunnel http://proxy.lan:8080/"},
      {"bad env https is not replaced", {{"HTTPS_PROXY", "ftp://x:1"}}, {{"ProxyEnable", on}, {"ProxyServer", server}},
       "none"},
      {"per-scheme server text", {}, {{"ProxyEnable", on}, {"ProxyServer", RegSz{"http=a:1;https=b:2"}}}, "none"},
      {"override excludes",
       {},
       {{"ProxyEnable", on}, {"ProxyServer", server}, {"ProxyOverride", RegSz{"<local>; *.example ;intranet"}}},
       "none"},
      {"override by name",
       {},
       {{"ProxyEnable", on}, {"ProxyServer", server}, {"ProxyOverride", RegSz{std::string("svc.example\0", 12)}}},
       "none"},
      {"override without match",
       {},
       {{"ProxyEnable", on}, {"ProxyServer", server}, {"ProxyOverride", RegSz{"<local>;*.other;xsvc.example"}}},
       "tunnel http://proxy.lan:8080/"},
      {"env no-proxy wins over override",
       {{"NO_PROXY", "elsewhere"}},
       {{"ProxyEnable", on}, {"ProxyServer", server}, {"ProxyOverride", RegSz{"*.example"}}},
       "tunnel http://proxy.lan:8080/"},
      {"override unused when disabled",
       {{"HTTPS_PROXY", "http://env:1"}},
       {{"ProxyEnable", RegSz{"1"}}, {"ProxyOverride", RegSz{"*.example"}}},
       "tunnel http://env:1/"},
      {"cgi ignores the registry", {{"REQUEST_METHOD", "POST"}}, {{"ProxyEnable", on}, {"ProxyServer", server}}, "none"},
  };
  // From these cases: a usable HTTPS_PROXY beats ProxyServer, an empty one gives way, and an
  // unusable one gives none without falling back. ProxyServer beats ALL_PROXY, a set NO_PROXY
  // replaces ProxyOverride, and REQUEST_METHOD shuts the settings out as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve_system(c.env, FakeInternetSettings(c.reg)), c.expected);
  }
}

// With the settings on, ProxyServer fills both the http and the https text. ProxyOverride becomes
// a comma list with spaces and tabs trimmed, the trailing NUL dropped and <local> kept as plain
// text. A leading "*." goes away: "*.b.example" becomes "b.example" and "**..c" becomes "*.c".
TEST(ResolveProxy, OverrideTextBecomesTheNoProxyText) {
  FakeInternetSettings reg(Reg{{"ProxyEnable", RegDword{1}},
                               {"ProxyServer", RegSz{"p:1"}},
                               {"ProxyOverride", RegSz{" a.example ;\t*.b.example;**..c;<local>\0"}}});
  const SystemProxyTexts t = read_system_proxy_texts(MapEnvironment(), reg);
  EXPECT_EQ(t.no_proxy, "a.example,b.example,*.c,<local>");
  EXPECT_EQ(t.http, "p:1");
  EXPECT_EQ(t.https, "p:1");
  // Empty settings and an empty environment give an empty https text rather than failing.
  EXPECT_EQ(read_system_proxy_texts(MapEnvironment(), FakeInternetSettings()).https, "");
  // Expects the process-wide settings source to open to nullptr in the environment these tests run
  // in.
  EXPECT_EQ(system_internet_settings().open(), nullptr);
}

TEST(NoProxyList, PatternsAgainstHosts) {
  const struct {
    std::string list;
    std::string host;
    bool excluded;
  } cases[] = {
      {".example.com", "example.com", true},
      {".example.com", "a.b.example.com", true},
      {".example.com", "badexample.com", false},
      {"example.com", "example.com", true},
      {"example.com", "API.Example.COM", true},
      {"example.com", "badexample.com", false},
      {"example.com", "example.com.evil", false},
      {"sub.example.com", "example.com", false},
      {"*", "anything.at.all", true},
      {"*", "10.1.2.3", true},
      {"*", "[::1]", true},
      {"*.example.com", "a.example.com", false},  // only ProxyOverride removes "*."
      {"10.0.0.0/8", "10.255.0.1", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"10.1.2.3/8", "10.9.9.9", true},
      {"0.0.0.0/0", "203.0.113.5", true},
      {"192.168.1.1", "192.168.1.1", true},
      {"192.168.1.1", "192.168.1.2", false},
      {"10.0.0.0/8", "10.example", false},
      {"localhost", "127.0.0.1", false},
      {"127.0.0.1", "localhost", false},
      {"1.2.3.4/33", "1.2.3.4", false},
      {"1.2.3.4/33", "1.2.3.4/33", true},
      {"::1", "[::1]", true},
      {"::1", "::1", true},
      {"fe80::/10", "[fe80::abcd]", true},
      {"fe80::/10", "[fec0::1]", false},
      {"::ffff:0:0/96", "10.0.0.1", false},  // families never mix
      {"10.0.0.1", "[::ffff:10.0.0.1]", false},
      {" foo.test ,\t bar.test ", "bar.test", true},
      {",,", "x", false},
      {"", "x", false},
      {"<local>", "<local>", true},
      {"<local>", "intranet", false},
  };
  // Entries are split on commas and trimmed of spaces and tabs; empty entries are skipped, so ""
  // and ",," exclude nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list + " vs " + c.host);
    EXPECT_EQ(NoProxyList::parse(c.list).excludes(c.host), c.excluded);
  }
}

// No proxy for blank text, an unsupported scheme (socks schemes are case-sensitive, unlike HTTPS),
// a path or "*" with no host, an empty host or authority, a port above 65535, a second port, or an
// empty scheme before "://".
TEST(ProxyText, TextsThatGiveNothing) {
  for (const char* text : {"", " ", "ftp://p:21", "/path", "*", "http://", "socks5:///x", "http://u@", "h:99999",
                           "http://p:1:2", "SOCKS4://p:1", "://p:1"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_proxy_text(text), std::nullopt);
  }
}

TEST(ProxyDebug, TextsAndMasking) {
  const struct {
    Proxy proxy;
    std::string text;
  } cases[] = {
      {SocksV4{"socks4://h:1080"}, R"(SocksV4 { dst: "socks4://h:1080" })"},
      {SocksV5{"socks5://h:1080", std::nullopt}, R"(SocksV5 { dst: "socks5://h:1080", auth: None })"},
      {SocksV5{"socks5://h:1080", Auth{.user = "bob", .password = "hunter2"}},
       R"(SocksV5 { dst: "socks5://h:1080", auth: Some(Auth { user: "bob", password: *** }) })"},
      {Tunnel{"http://p:3128/", std::nullopt}, R"(Tunnel { dst: "http://p:3128/", auth: None })"},
      {Tunnel{"http://p:3128/", std::string("Basic aHVudGVyMg==")}, R"(Tunnel { dst: "http://p:3128/", auth: Some(***) })"},
      {Tunnel{"http://bob:hunter2@p:3128/", std::nullopt}, R"(Tunnel { dst: "http://bob:***@p:3128/", auth: None })"},
      {SocksV4{"socks4://bob:hunter2:more@h"}, R"(SocksV4 { dst: "socks4://bob:***@h" })"},
      {SocksV4{"socks4://bob:x@hunter2@h/p"}, R"(SocksV4 { dst: "socks4://bob:***@h/p" })"},
      {SocksV4{"bob:hunter2@h:1080"}, R"(SocksV4 { dst: "bob:***@h:1080" })"},
      {SocksV5{"socks5://bob:hun/ter#2@h:1080", std::nullopt}, R"(SocksV5 { dst: "socks5://bob:***@h:1080", auth: None })"},
      {SocksV4{"socks4://bob@h"}, R"(SocksV4 { dst: "socks4://bob@h" })"},
      // Everything up to the last '@' counts as user information: masking too much beats leaking.
      {SocksV4{"socks4://h/a:b@c"}, R"(SocksV4 { dst: "socks4://h/a:***@c" })"},
      {SocksV4{"socks4://:@h"}, R"(SocksV4 { dst: "socks4://:***@h" })"},
      {SocksV4{"a\t\"b\\c\n\x01\xc3\xa9"}, R"(SocksV4 { dst: "a\t\"b\\c\n\u{1}é" })"},
  };
  // Each case is checked in both layouts, so no layout may let the secret through, even where it
  // sits inside dst.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = format_proxy_debug(c.proxy);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(format_proxy_debug(c.proxy, true).find("hunter2"), std::string::npos);
  }
  // The user is quoted and escaped like any other string, while the password is always replaced by
  // ***.
  EXPECT_EQ(format_auth_debug(Auth{.user = "u\"", .password = "hunter2"}), R"(Auth { user: "u\"", password: *** })");
}

// Each field goes on its own line, indented four spaces per level, with a comma after it; Some(
// and Auth { open nested blocks whose closers sit at the parent's indent.
TEST(ProxyDebug, AlternateLayout) {
  EXPECT_EQ(format_proxy_debug(SocksV4{"socks4://h"}, true), "SocksV4 {\n    dst: \"socks4://h\",\n}");
  EXPECT_EQ(format_proxy_debug(Tunnel{"http://p/", std::nullopt}, true),
            "Tunnel {\n    dst: \"http://p/\",\n    auth: None,\n}");
  EXPECT_EQ(format_proxy_debug(Tunnel{"http://p/", std::string("x")}, true),
            "Tunnel {\n    dst: \"http://p/\",\n    auth: Some(\n        ***,\n    ),\n}");
  EXPECT_EQ(format_proxy_debug(SocksV5{"socks5://h", Auth{.user = "u", .password = "p"}}, true),
            "SocksV5 {\n"
            "    dst: \"socks5://h\",\n"
            "    auth: Some(\n"
            "        Auth {\n"
            "            user: \"u\",\n"
            "            password: ***,\n"
            "        },\n"
            "    ),\n"
            "}");
  EXPECT_EQ(format_auth_debug(Auth{.user = "u", .password = "p"}, true), "Auth {\n    user: \"u\",\n    password: ***,\n}");
}

}  // namespace
}  // namespace zar_ovadevi_zizezi
