/*
 * Works out which proxy, if any, a request should use, from environment variables and, when a
 * settings source offers a key, registry-style internet settings. read_system_proxy_texts gathers
 * the raw texts, SystemProxyLookup parses them once into an HTTP answer, an HTTPS answer and a
 * NoProxyList, and lookup then picks by the URI's scheme after the exclusion check. Environment
 * and settings are reached through interfaces, so a MapEnvironment can stand in for the process.
 * The settings source returned here opens no key, which leaves the environment as the only input.
 */
#include "zar_ovadevi_zizezi/system_proxy.hpp"

#include <algorithm>
#include <cstdlib>

#include "text_match.hpp"
#include "zud/text/base64.hpp"
#include "zud/text/ip_literal.hpp"
#include "zud/text/percent.hpp"
#include "zud/text/utf8.hpp"
#include "zar_ovadevi_zizezi/uri.hpp"

namespace zar_ovadevi_zizezi {

// A variable that is set but empty yields an empty string, not nullopt; the CGI check relies on
// that presence alone.
std::optional<std::string> ProcessEnvironment::get(const std::string& name) const {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> MapEnvironment::get(const std::string& name) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

namespace {

// With no key, read_system_proxy_texts returns right after reading the environment.
class NoInternetSettings final : public InternetSettingsSource {
 public:
  std::unique_ptr<InternetSettingsKey> open() const override { return nullptr; }
};

// An IP address: v6 is set for IPv6.
bool parse_ip(std::string_view s, bool& v6, std::array<std::uint8_t, 16>& out) {
  // Zeroing first means an IPv4 address fills only the leading bytes and the rest stay zero, so
  // only the v6 flag tells the two families apart.
  out.fill(0);
  if (const auto v4 = zud::text::parse_ipv4(s)) {
    std::copy(v4->begin(), v4->end(), out.begin());
    v6 = false;
    return true;
  }
  if (const auto v6_bytes = zud::text::parse_ipv6(s)) {
    out = *v6_bytes;
    v6 = true;
    return true;
  }
  return false;
}

bool in_network(const std::array<std::uint8_t, 16>& net, const std::array<std::uint8_t, 16>& addr,
                unsigned prefix) {
  for (unsigned bit = 0; bit < prefix; ++bit) {
    const unsigned byte = bit / 8;
    const auto mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
    if ((net[byte] & mask) != (addr[byte] & mask)) return false;
  }
  return true;
}

// The first variable of the pair that is set and valid UTF-8; else empty.
std::string first_env(const EnvironmentSource& env, const char* upper, const char* lower) {
  // The uppercase name is tried first; if it is set to valid UTF-8, even an empty string, the
  // lowercase one is never read. An invalid uppercase value falls through to the lowercase one.
  for (const char* name : {upper, lower}) {
    if (auto v = env.get(name); v && zud::text::valid_utf8(*v)) return *v;
  }
  return {};
}

std::optional<std::string> registry_text(const InternetSettingsKey& key, std::string_view name) {
  auto v = key.value(name);
  if (!v) return std::nullopt;
  std::string text;
  if (auto* sz = std::get_if<RegSz>(&*v)) {
    text = sz->text;
  } else if (auto* esz = std::get_if<RegExpandSz>(&*v)) {
    text = esz->text;
  } else {
    return std::nullopt;
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  // Trailing NUL bytes are dropped before the check; text that is not valid UTF-8 is treated like
  // a missing value.
  if (!zud::text::valid_utf8(text)) return std::nullopt;
  return text;
}

bool registry_enabled(const InternetSettingsKey& key) {
  auto v = key.value("ProxyEnable");
  if (!v) return false;
  if (auto* d = std::get_if<RegDword>(&*v)) return d->value != 0;
  // A QWORD counts only when it is nonzero and fits in 32 bits; a larger value disables the proxy
  // just as zero does.
  if (auto* q = std::get_if<RegQword>(&*v)) return q->value != 0 && q->value <= 0xFFFFFFFFu;
  return false;
}

// ProxyOverride: ';'-separated, trimmed, joined with ',', without any "*.".
std::string override_to_no_proxy(std::string_view text) {
  // Example: "a.com; *.b.org" becomes "a.com,b.org". The "*." removal runs over the joined text,
  // so it also strikes such a pair inside an entry.
  std::string joined;
  std::size_t start = 0;
  while (true) {
    const std::size_t semi = text.find(';', start);
    const std::string_view part =
        text.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    if (start != 0) joined.push_back(',');
    joined += detail::trim_unicode_space(part);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < joined.size();) {
    if (joined.compare(i, 2, "*.") == 0) {
      i += 2;
    } else {
      out.push_back(joined[i++]);
    }
  }
  return out;
}

// Matches exactly (ASCII case-insensitive), with an optional leading dot on the pattern, or as a
// suffix on a label boundary: "example.com" matches "a.example.com" but not "badexample.com", and
// ".example.com" matches both "example.com" and "x.example.com".
bool name_matches(std::string_view pattern, std::string_view host) {
  if (detail::ascii_iequal(pattern, host)) return true;
  if (!pattern.empty() && pattern.front() == '.' && detail::ascii_iequal(pattern.substr(1), host)) return true;
  if (pattern.size() < host.size() && detail::ascii_iequal(host.substr(host.size() - pattern.size()), pattern)) {
    if (pattern.front() == '.') return true;
    if (host[host.size() - pattern.size() - 1] == '.') return true;
  }
  return false;
}

}  // namespace

const InternetSettingsSource& system_internet_settings() {
  static const NoInternetSettings none;
  return none;
}

std::optional<ProxyAnswer> parse_proxy_text(std::string_view text) {
  auto parsed = Uri::try_parse(text);
  const Uri* uri = std::get_if<Uri>(&parsed);
  if (uri == nullptr) return std::nullopt;

  ProxyAnswer answer;
  bool http_like = false;
  // No scheme means an HTTP proxy; HTTP-like proxies get credentials as a Basic header, SOCKS ones
  // as a separate Auth, and any other scheme gives no answer.
  if (!uri->has_scheme()) {
    answer.scheme = "http";
    http_like = true;
  } else if (uri->scheme() == "http" || uri->scheme() == "https") {
    answer.scheme = uri->scheme();
    http_like = true;
  } else if (uri->scheme() == "socks4" || uri->scheme() == "socks4a" || uri->scheme() == "socks5" ||
             uri->scheme() == "socks5h") {
    answer.scheme = uri->scheme();
  } else {
    return std::nullopt;
  }
  if (!uri->has_authority()) return std::nullopt;

  // User information is everything before the authority's last '@', so that
  // an unescaped '@' in a password never ends up in the proxy URI.
  const std::string_view authority = uri->authority();
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    // Only the first ':' splits user from password, so a password may contain ':'; without one the
    // password is absent and encodes as empty. E.g. "u:p%40x@h:8080" gives user "u" and password
    // "p@x".
    const std::size_t colon = userinfo.find(':');
    const std::string user = zud::text::utf8_lossy(zud::text::percent_decode(userinfo.substr(0, colon)));
    std::optional<std::string> password;
    if (colon != std::string_view::npos) {
      password = zud::text::utf8_lossy(zud::text::percent_decode(userinfo.substr(colon + 1)));
    }
    if (http_like) {
      answer.authorization = "Basic " + zud::text::base64_encode(user + ":" + password.value_or(""));
    } else {
      answer.credentials = Auth{.user = user, .password = password.value_or("")};
    }
  }
  answer.uri = answer.scheme + "://" + std::string(uri->host_port()) + "/";
  return answer;
}

NoProxyList NoProxyList::parse(std::string_view text) {
  NoProxyList list;
  std::size_t start = 0;
  while (true) {
    // Each trimmed, comma-separated entry becomes a network when it is an address or
    // address/prefix, else a name pattern; empty entries are skipped.
    const std::size_t comma = text.find(',', start);
    const std::string_view part = detail::trim_unicode_space(
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    Network net{};
    const std::size_t slash = part.find('/');
    bool is_ip = false;
    if (slash != std::string_view::npos) {
      const std::string_view digits = part.substr(slash + 1);
      if (parse_ip(part.substr(0, slash), net.v6, net.bytes) && !digits.empty() && digits.size() <= 3 &&
          digits.find_first_not_of("0123456789") == std::string_view::npos) {
        const unsigned prefix = static_cast<unsigned>(std::stoul(std::string(digits)));
        if (prefix <= (net.v6 ? 128u : 32u)) {
          net.prefix = prefix;
          is_ip = true;
        }
      }
    } else if (parse_ip(part, net.v6, net.bytes)) {
      // A bare address is a network of one host.
      net.prefix = net.v6 ? 128 : 32;
      is_ip = true;
    }
    if (is_ip) {
      list.networks_.push_back(net);
    } else if (!part.empty()) {
      // "*" excludes every host; it is still kept among the names.
      if (part == "*") list.everything_ = true;
      list.names_.emplace_back(part);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return list;
}

bool NoProxyList::excludes(std::string_view host) const {
  // Brackets of an IPv6 literal such as "[::1]" are stripped so that it parses as an address.
  if (!host.empty() && host.front() == '[') {
    while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
    while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
  }
  if (everything_) return true;
  bool v6 = false;
  std::array<std::uint8_t, 16> addr{};
  // An IP host is tested only against networks of its own family; name patterns never apply to it.
  if (parse_ip(host, v6, addr)) {
    for (const auto& net : networks_) {
      if (net.v6 == v6 && in_network(net.bytes, addr, net.prefix)) return true;
    }
    return false;
  }
  for (const auto& pattern : names_) {
    if (name_matches(pattern, host)) return true;
  }
  return false;
}

SystemProxyTexts read_system_proxy_texts(const EnvironmentSource& env, const InternetSettingsSource& settings) {
  SystemProxyTexts t;
  // Only the presence of REQUEST_METHOD marks a CGI environment; its value is not looked at.
  t.cgi = env.get("REQUEST_METHOD").has_value();
  t.all = first_env(env, "ALL_PROXY", "all_proxy");
  t.http = first_env(env, "HTTP_PROXY", "http_proxy");
  t.https = first_env(env, "HTTPS_PROXY", "https_proxy");
  t.no_proxy = first_env(env, "NO_PROXY", "no_proxy");

  // Settings fill only what the environment left empty, and only when ProxyEnable is on; one
  // ProxyServer text serves both HTTP and HTTPS.
  auto key = settings.open();
  if (!key || !registry_enabled(*key)) return t;
  if (auto server = registry_text(*key, "ProxyServer")) {
    if (t.http.empty()) t.http = *server;
    if (t.https.empty()) t.https = *server;
  }
  if (t.no_proxy.empty()) {
    if (auto override_text = registry_text(*key, "ProxyOverride")) {
      t.no_proxy = override_to_no_proxy(*override_text);
    }
  }
  return t;
}

SystemProxyLookup::SystemProxyLookup(const SystemProxyTexts& texts) {
  if (texts.cgi) return;  // a CGI script never uses the system proxy
  auto all = parse_proxy_text(texts.all);
  http_ = parse_proxy_text(texts.http);
  // A specific text that is empty or does not parse falls back to the ALL_PROXY answer, which may
  // itself be absent.
  if (!http_) http_ = all;
  https_ = parse_proxy_text(texts.https);
  if (!https_) https_ = all;
  no_proxy_ = NoProxyList::parse(texts.no_proxy);
}

std::optional<ProxyAnswer> SystemProxyLookup::lookup(const Uri& uri) const {
  // Excluded hosts and URIs without an authority go direct; schemes other than http and https
  // never get a proxy.
  if (!uri.has_authority() || no_proxy_.excludes(uri.host())) return std::nullopt;
  if (uri.scheme() == "http") return http_;
  if (uri.scheme() == "https") return https_;
  return std::nullopt;
}

}  // namespace zar_ovadevi_zizezi
