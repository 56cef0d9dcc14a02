#include "channel_plan.hpp"

#include <string>
#include <variant>

#include "server_name.hpp"
#include "trust_store.hpp"
#include "zar_ovadevi_zizezi/certificate.hpp"
#include "zar_ovadevi_zizezi/proxy_resolve.hpp"
#include "zar_ovadevi_zizezi/uri.hpp"
#include "zur_erovur/tracing.hpp"

namespace zar_ovadevi_zizezi::detail {

namespace {

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    // Control bytes other than tab, and DEL, are refused; bytes from 0x80 up pass. Example: "Basic
    // abc\r\n" fails.
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

// The proxy's part of the plan; a failure is the top-level text of the report.
Outcome<ProxyPlan> plan_proxy(const Proxy& proxy) {
  const std::string& dst = std::visit([](const auto& p) -> const std::string& { return p.dst; }, proxy);
  // A bad dst fails with the URI error's message as the top-level text.
  auto uri = Uri::parse(dst);
  if (!uri) return std::move(uri).report();
  ProxyPlan plan;
  // A bare "h:1080" parses without a scheme, and this records that.
  plan.has_scheme = uri.value().has_scheme();
  plan.host = std::string(uri.value().host_unbracketed());
  plan.port = uri.value().port_or_default();
  if (std::holds_alternative<SocksV4>(proxy)) {
    plan.kind = ProxyPlan::Kind::Socks4;
  } else if (auto* s5 = std::get_if<SocksV5>(&proxy)) {
    plan.kind = ProxyPlan::Kind::Socks5;
    plan.socks_auth = s5->auth;
  } else {
    const auto& tunnel = std::get<Tunnel>(proxy);
    plan.kind = ProxyPlan::Kind::Tunnel;
    if (tunnel.auth) {
      // The report does not carry the authorization value itself.
      if (!is_valid_header_value(*tunnel.auth)) return Report("failed to parse header value");
      plan.tunnel_auth = tunnel.auth;
    }
  }
  return plan;
}

}  // namespace

Outcome<ConnectPlan> plan_service_channel(std::string_view host, std::uint16_t port,
                                          std::optional<std::string_view> cert_file, ProxyConfig proxy) {
  // Trusted roots: the certificate file's, or the system's.
  std::optional<std::string> pem;
  // The certificate is loaded first, so a bad file fails before anything else is checked.
  if (cert_file) {
    auto loaded = load_certificate(*cert_file);
    if (!loaded) return std::move(loaded).report();
    pem = std::move(loaded).value();
  }
  const std::string endpoint = "https://" + std::string(host) + ":" + std::to_string(port);
  // Never fails. It runs before the URI check, so FromSystem reads the system settings even when
  // planning fails later.
  std::optional<Proxy> chosen = resolve_proxy(std::move(proxy), endpoint);

  auto uri = Uri::parse(endpoint);
  if (!uri) return std::move(uri).report();
  if (!is_valid_server_name(host)) {
    return Report("transport error").with_cause("invalid server name: " + std::string(host));
  }
  auto tls = make_tls_context(pem);
  if (!tls) return std::move(tls).report();

  ConnectPlan plan;
  plan.scheme = "https";
  plan.host = std::string(host);
  // connect_host drops IPv6 brackets for the connection, while authority keeps host as given: host
  // "api.x" and port 443 give "api.x:443".
  plan.connect_host = std::string(uri.value().host_unbracketed());
  plan.port = port;
  plan.authority = std::string(host) + ":" + std::to_string(port);
  plan.tls = std::move(tls).value();
  if (chosen) {
    // Logged with format_proxy_debug, which writes passwords and authorization values as ***.
    ZE_EVENT(zur_erovur::Level::Debug, "zar_ovadevi_zizezi", "Use a proxy",
             ({{"proxy", zur_erovur::Debug{format_proxy_debug(*chosen)}}}));
    auto proxy_plan = plan_proxy(*chosen);
    if (!proxy_plan) return std::move(proxy_plan).report();
    plan.proxy = std::move(proxy_plan).value();
  }
  return plan;
}

Outcome<ConnectPlan> plan_endpoint_channel(std::string_view endpoint) {
  auto uri = Uri::parse(endpoint);
  if (!uri) return std::move(uri).report();
  const Uri& u = uri.value();
  if (u.scheme() != "http" && u.scheme() != "https") {
    return Report("transport error").with_cause("unsupported endpoint scheme: " + u.scheme());
  }
  ConnectPlan plan;
  plan.scheme = u.scheme();
  plan.host = std::string(u.host());
  plan.connect_host = std::string(u.host_unbracketed());
  plan.port = u.port_or_default();
  plan.authority = std::string(u.host()) + ":" + std::to_string(plan.port);
  // Only https checks the server name and builds TLS, with the system roots; the name check uses
  // the host without brackets, and host is replaced by it. Plain http keeps host as written and
  // has no TLS.
  if (plan.scheme == "https") {
    if (!is_valid_server_name(plan.connect_host)) {
      return Report("transport error").with_cause("invalid server name: " + plan.host);
    }
    plan.host = plan.connect_host;
    auto tls = make_tls_context(std::nullopt);
    if (!tls) return std::move(tls).report();
    plan.tls = std::move(tls).value();
  }
  return plan;
}

}  // namespace zar_ovadevi_zizezi::detail
