/*
 * Parses the JSON proxy setting into a zar_ovadevi_zizezi ProxyConfig. read_proxy_config_json
 * makes a Reader, and read_proxy_config reads the whole value into a json::Value tree. interpret
 * then reads the "type" tag: system and no_proxy map straight to their config alternatives, while
 * a proxy needs exactly one other member, whose key read_proxy uses to choose the SOCKS v4, SOCKS
 * v5 or HTTP tunnel form. collect_fields lets each of these bodies be an object or a positional
 * array, and read_auth_json reads SOCKS v5 credentials. Every failure is reported through r.fail,
 * whose result the reader returns as its own, so a failure anywhere makes the public function
 * return nothing.
 */
#include "records/proxy_config.hpp"

#include <array>

#include "zud/json/reader.hpp"
#include "zud/json/value.hpp"

namespace zud::api {

namespace {

namespace net = zar_ovadevi_zizezi;
using json::Kind;
using json::Reader;
using json::Value;

// The three accepted values of "type"; the comparison is exact and case-sensitive.
enum class Tag { System, NoProxy, Proxy };

bool read_tag(Reader& r, const Value& v, Tag& out) {
  // A non-string tag, null included, fails before any text is compared.
  if (v.kind != Kind::String) return r.fail("proxy type not a string");
  if (v.text == "system") {
    out = Tag::System;
  } else if (v.text == "no_proxy") {
    out = Tag::NoProxy;
  } else if (v.text == "proxy") {
    out = Tag::Proxy;
  } else {
    return r.fail("unknown proxy type");
  }
  return true;
}

bool read_string(Reader& r, const Value& v, std::string& out) {
  // Null is not a string here, so optional text fields must test for null before calling this.
  if (v.kind != Kind::String) return r.fail("expected a string");
  out = v.text;
  return true;
}

// Collects the values of `names` from an object (others ignored, a repeated
// one a failure) or from an array of exactly names.size() elements.
template <std::size_t N>
bool collect_fields(Reader& r, const Value& v, const std::array<std::string_view, N>& names,
                    std::array<const Value*, N>& out) {
  // Clearing first matters: a name that is absent from an object stays nullptr, and callers test
  // for that to report a missing field.
  out.fill(nullptr);
  if (v.kind == Kind::Object) {
    // Keys not in `names` are skipped, so only the listed names are checked for repeats.
    for (const auto& [key, value] : v.members) {
      for (std::size_t i = 0; i < N; ++i) {
        if (names[i] != key) continue;
        if (out[i] != nullptr) return r.fail("repeated field");
        out[i] = &value;
      }
    }
    return true;
  }
  if (v.kind == Kind::Array) {
    // The array form is positional and all-or-nothing; for example, ["u","p"] read against
    // {"user","password"} gives f[0]="u" and f[1]="p", so no slot is ever left null.
    if (v.items.size() != N) return r.fail("wrong number of array elements");
    for (std::size_t i = 0; i < N; ++i) out[i] = &v.items[i];
    return true;
  }
  return r.fail("expected an object or an array");
}

// The value of "authentication": {"user":..,"password":..} or [user, password];
// null gives no credentials.
bool read_auth_json(Reader& r, const Value& value, std::optional<net::Auth>& out) {
  // A null "authentication" (or a null array element in that position) clears any credentials
  // instead of failing.
  if (value.kind == Kind::Null) {
    out.reset();
    return true;
  }
  std::array<const Value*, 2> f;
  if (!collect_fields(r, value, std::array<std::string_view, 2>{"user", "password"}, f)) return false;
  // Unlike proxy_url, both names are required, so {"user":"u"} fails here.
  if (f[0] == nullptr || f[1] == nullptr) return r.fail("missing user or password");
  net::Auth auth;
  if (!read_string(r, *f[0], auth.user) || !read_string(r, *f[1], auth.password)) return false;
  out = std::move(auth);
  return true;
}

// `kind` is the key of the single non-"type" member, and `v` is its value.
bool read_proxy(Reader& r, std::string_view kind, const Value& v, net::Proxy& out) {
  if (kind == "socksv4") {
    std::array<const Value*, 1> f;
    if (!collect_fields(r, v, std::array<std::string_view, 1>{"proxy_url"}, f)) return false;
    if (f[0] == nullptr) return r.fail("missing proxy_url");
    net::SocksV4 p;
    if (!read_string(r, *f[0], p.dst)) return false;
    out = std::move(p);
    return true;
  }
  if (kind == "socksv5") {
    std::array<const Value*, 2> f;
    if (!collect_fields(r, v, std::array<std::string_view, 2>{"proxy_url", "authentication"}, f)) return false;
    if (f[0] == nullptr) return r.fail("missing proxy_url");
    net::SocksV5 p;
    if (!read_string(r, *f[0], p.dst)) return false;
    // When "authentication" is absent, p.auth keeps its default; when it is present, it may still
    // be null.
    if (f[1] != nullptr && !read_auth_json(r, *f[1], p.auth)) return false;
    out = std::move(p);
    return true;
  }
  if (kind == "http") {
    std::array<const Value*, 2> f;
    if (!collect_fields(r, v, std::array<std::string_view, 2>{"proxy_url", "authentication_header"}, f)) return false;
    if (f[0] == nullptr) return r.fail("missing proxy_url");
    net::Tunnel p;
    if (!read_string(r, *f[0], p.dst)) return false;
    // An absent or null header leaves p.auth empty; emplace comes first so that read_string writes
    // straight into the optional.
    if (f[1] != nullptr && f[1]->kind != Kind::Null) {
      p.auth.emplace();
      if (!read_string(r, *f[1], *p.auth)) return false;
    }
    out = std::move(p);
    return true;
  }
  return r.fail("unknown proxy kind");
}

bool interpret(Reader& r, const Value& v, net::ProxyConfig& out) {
  Tag tag{};
  if (v.kind == Kind::Object) {
    const Value* tag_value = nullptr;
    // Points at the last member other than "type"; it is read only when kept_count is 1, so it
    // then names the one proxy kind.
    const std::pair<std::string, Value>* kept = nullptr;
    std::size_t kept_count = 0;
    for (const auto& member : v.members) {
      if (member.first == "type") {
        if (tag_value != nullptr) return r.fail("repeated proxy type");
        tag_value = &member.second;
      } else {
        kept = &member;
        ++kept_count;
      }
    }
    if (tag_value == nullptr) return r.fail("missing proxy type");
    if (!read_tag(r, *tag_value, tag)) return false;
    // System and no_proxy return before the count check, so extra members such as
    // {"type":"system","x":1} are accepted and ignored.
    if (tag == Tag::System) {
      out = net::proxy_config::FromSystem{};
      return true;
    }
    if (tag == Tag::NoProxy) {
      out = net::proxy_config::NoProxy{};
      return true;
    }
    // A proxy with no kind, or with two kinds such as {"type":"proxy","http":{..},"socksv5":{..}},
    // fails here.
    if (kept_count != 1) return r.fail("proxy needs exactly one kind");
    net::Proxy proxy;
    if (!read_proxy(r, kept->first, kept->second, proxy)) return false;
    out = std::move(proxy);
    return true;
  }
  if (v.kind == Kind::Array) {
    if (v.items.empty()) return r.fail("empty proxy array");
    // The checks run in order: ["proxy"] fails as "proxy in array form" before the length is
    // looked at, and ["system",1] fails as a surplus element.
    if (!read_tag(r, v.items.front(), tag)) return false;
    if (tag == Tag::Proxy) return r.fail("proxy in array form");
    if (v.items.size() != 1) return r.fail("surplus array element");
    if (tag == Tag::System)
      out = net::proxy_config::FromSystem{};
    else
      out = net::proxy_config::NoProxy{};
    return true;
  }
  return r.fail("expected an object or an array");
}

bool read_proxy_config(Reader& r, net::ProxyConfig& out) {
  // "type" may come last, so the whole value is parsed first; every level
  // counts against the nesting limit.
  const auto kind = r.peek();
  // Scalars are rejected from the peeked kind, before any value is parsed.
  if (kind != Kind::Object && kind != Kind::Array) return r.fail("expected an object or an array");
  Value v;
  if (!json::read_value(r, v)) return false;
  return interpret(r, v, out);
}

}  // namespace

std::optional<net::ProxyConfig> read_proxy_config_json(std::string_view text) {
  net::ProxyConfig config;
  Reader r(text);
  // A config is returned only when both the value and r.finish() succeed.
  if (!read_proxy_config(r, config) || !r.finish()) return std::nullopt;
  return config;
}

}  // namespace zud::api
