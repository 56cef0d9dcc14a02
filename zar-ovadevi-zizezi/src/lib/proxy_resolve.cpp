/*
 * Picks the proxy to use for one endpoint and renders proxies and their credentials as debug text
 * with secrets masked. An explicit NoProxy gives none and an explicit Proxy is returned as given;
 * any other config parses the endpoint, looks it up in the environment and system settings, and
 * maps the answer by scheme to a tunnel or SOCKS proxy. Debug text is first built as a small tree
 * of nodes (atoms, structs, Some), then rendered either on one line or in an indented alternate
 * form.
 */
#include "zar_ovadevi_zizezi/proxy_resolve.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "zar_ovadevi_zizezi/status.hpp"
#include "zar_ovadevi_zizezi/uri.hpp"

namespace zar_ovadevi_zizezi {
namespace {

// Any scheme other than http, https, socks4, socks4a, socks5 or socks5h gives no proxy.
std::optional<Proxy> from_answer(ProxyAnswer answer) {
  const std::string& s = answer.scheme;
  if (s == "http" || s == "https") {
    Tunnel t{std::move(answer.uri), std::nullopt};
    if (answer.authorization) {
      // The authorization is kept only if every byte is a tab or printable ASCII (0x20 to 0x7E); a
      // value holding a newline, for example, is dropped while the tunnel itself is still
      // returned.
      bool visible = true;
      for (char c : *answer.authorization) {
        const auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 0x20 || b > 0x7E)) visible = false;
      }
      if (visible) t.auth = std::move(answer.authorization);
    }
    return Proxy{std::move(t)};
  }
  if (s == "socks4" || s == "socks4a") return Proxy{SocksV4{std::move(answer.uri)}};
  if (s == "socks5" || s == "socks5h") return Proxy{SocksV5{std::move(answer.uri), std::move(answer.credentials)}};
  return std::nullopt;
}

// A debug value: a literal text, a struct with named fields, or Some(value).
struct Field;
// A node owns its whole subtree; inner is set only for Some, and fields are filled only for
// Struct.
struct Node {
  enum Kind { Atom, Struct, Some } kind = Atom;
  std::string text;  // atom text or struct name
  std::vector<Field> fields;
  std::unique_ptr<Node> inner;
};
struct Field {
  std::string first;
  Node second;
};

Node atom(std::string text) {
  Node n;
  n.text = std::move(text);
  return n;
}
Node quoted(std::string_view text) {
  std::string out;
  append_debug_quoted(out, text);
  return atom(std::move(out));
}
Node some(Node inner) {
  Node n;
  n.kind = Node::Some;
  n.inner = std::make_unique<Node>(std::move(inner));
  return n;
}
Node structure(std::string name) {
  Node n;
  n.kind = Node::Struct;
  n.text = std::move(name);
  return n;
}

// The alternate form puts each field on its own line four spaces deeper, ending in a comma, and
// closes at the caller's indent. The compact form gives "Name { a: x, b: y }", and a struct with
// no fields prints its name alone. For example, Some(x) in alternate form at indent "" gives
// "Some(\n    x,\n)".
void render(const Node& n, bool alternate, const std::string& indent, std::string& out) {
  const std::string deeper = indent + "    ";
  switch (n.kind) {
    case Node::Atom:
      out += n.text;
      return;
    case Node::Some:
      out += "Some(";
      if (alternate) {
        out += "\n" + deeper;
        render(*n.inner, alternate, deeper, out);
        out += ",\n" + indent;
      } else {
        render(*n.inner, alternate, indent, out);
      }
      out += ")";
      return;
    case Node::Struct:
      out += n.text;
      if (n.fields.empty()) return;
      out += alternate ? " {\n" : " { ";
      for (std::size_t i = 0; i < n.fields.size(); ++i) {
        if (alternate) {
          out += deeper + n.fields[i].first + ": ";
          render(n.fields[i].second, alternate, deeper, out);
          out += ",\n";
        } else {
          if (i > 0) out += ", ";
          out += n.fields[i].first + ": ";
          render(n.fields[i].second, alternate, indent, out);
        }
      }
      out += alternate ? indent + "}" : " }";
      return;
  }
}

std::string to_text(const Node& n, bool alternate) {
  std::string out;
  render(n, alternate, "", out);
  return out;
}

// The proxy URI with any password of its user information written as ***.
// The authority starts after "://" (at the start of a text without scheme);
// its user information ends at the last '@' of the text, so a password that
// holds '/', '?' or '#' (which would end the authority) is masked whole too.
std::string mask_uri_password(std::string_view dst) {
  std::size_t start = dst.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  const std::string_view authority = dst.substr(start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(dst);
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(dst);
  std::string out(dst.substr(0, start + colon + 1));
  out += "***";
  out += dst.substr(start + at);
  return out;
}

Node auth_node(const Auth& auth) {
  Node n = structure("Auth");
  n.fields.push_back(Field{"user", quoted(auth.user)});
  // The password is always shown as *** whatever it holds.
  n.fields.push_back(Field{"password", atom("***")});
  return n;
}

Node proxy_node(const Proxy& proxy) {
  return std::visit(
      [](const auto& p) -> Node {
        using T = std::decay_t<decltype(p)>;
        Node n;
        if constexpr (std::is_same_v<T, SocksV4>) {
          n = structure("SocksV4");
          n.fields.push_back(Field{"dst", quoted(mask_uri_password(p.dst))});
        } else if constexpr (std::is_same_v<T, SocksV5>) {
          n = structure("SocksV5");
          n.fields.push_back(Field{"dst", quoted(mask_uri_password(p.dst))});
          n.fields.push_back(Field{"auth", p.auth ? some(auth_node(*p.auth)) : atom("None")});
        } else {
          n = structure("Tunnel");
          n.fields.push_back(Field{"dst", quoted(mask_uri_password(p.dst))});
          // Only the presence of a tunnel's authorization is shown, never its value.
          n.fields.push_back(Field{"auth", p.auth ? some(atom("***")) : atom("None")});
        }
        return n;
      },
      proxy);
}

}  // namespace

std::optional<Proxy> resolve_proxy(ProxyConfig config, std::string_view endpoint, const EnvironmentSource& env,
                                   const InternetSettingsSource& settings) {
  // Explicit choices return at once; only the remaining config kind consults the system lookup.
  if (std::holds_alternative<proxy_config::NoProxy>(config)) return std::nullopt;
  if (auto* p = std::get_if<Proxy>(&config)) return std::move(*p);

  const SystemProxyLookup lookup(env, settings);
  auto parsed = Uri::try_parse(endpoint);
  const Uri* uri = std::get_if<Uri>(&parsed);
  // An endpoint that does not parse as a URI gets no proxy rather than an error.
  if (uri == nullptr) return std::nullopt;
  auto answer = lookup.lookup(*uri);
  if (!answer) return std::nullopt;
  return from_answer(std::move(*answer));
}

std::optional<Proxy> resolve_proxy(ProxyConfig config, std::string_view endpoint) {
  // Uses the process environment and the system internet settings; the other overload takes both
  // as sources, so they can be substituted.
  const ProcessEnvironment env;
  return resolve_proxy(std::move(config), endpoint, env, system_internet_settings());
}

std::string format_proxy_debug(const Proxy& proxy, bool alternate) {
  return to_text(proxy_node(proxy), alternate);
}

std::string format_auth_debug(const Auth& auth, bool alternate) { return to_text(auth_node(auth), alternate); }

}  // namespace zar_ovadevi_zizezi
