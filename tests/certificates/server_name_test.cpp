// Which hosts a TLS client can check a certificate against.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <string>
#include <string_view>
#include <vector>

#include "proxy_wire.hpp"
#include "server_name.hpp"
#include "support/certs.hpp"
#include "support/files.hpp"

namespace net = zar_ovadevi_zizezi;

namespace {

// A name counts as valid only within the 253-character bound, with labels that neither start with
// a hyphen nor are empty, and with none of the characters a URL authority treats as delimiters;
// address literals count only when the whole input is the literal.
TEST(ServerNameTest, DnsNamesAndAddresses) {
  using namespace std::string_view_literals;
  // 253 characters: three labels of 63 and one of 61.
  const std::string long_name = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                                std::string(61, 'd');
  // 63 × 3 + 61 + three dots = 253. This is the longest name accepted, so the boundary cases below
  // hold only while the construction still adds up to it.
  ASSERT_EQ(long_name.size(), 253u);
  // The root dot makes long_fqdn 254 characters, which is still valid because that dot is not
  // counted. An extra letter gives 254 characters without a dot, and too_long_fqdn 255; both are
  // past the bound.
  const std::string long_fqdn = long_name + ".", too_long = long_name + "d", too_long_fqdn = too_long + ".";
  struct Case {
    std::string_view host;
    bool valid;
  } cases[] = {
      {"localhost", true},
      {"svc.example.org", true},
      {"a-b.c_d.example", true},
      {"127.0.0.1", true},
      {"::1", true},
      {"svc.example.", true},
      {"svc.example..", false},
      // 253 characters at most, the root dot not counted.
      {long_name, true},
      {long_fqdn, true},
      {too_long, false},
      {too_long_fqdn, false},
      {".", false},
      {"", false},
      {"[::1]", false},
      {"a/b", false},
      {"user@host", false},
      {"-a.example", false},
      {"a..b", false},
      {"1.2.3.4.5", false},
      {"a b", false},
      // An address literal followed by a NUL byte and more is no literal.
      {"127.0.0.1\0\r\nX"sv, false},
      {"::1\0x"sv, false},
  };
  // Printing the host labels the case that failed.
  for (const auto& c : cases) EXPECT_EQ(net::detail::is_valid_server_name(c.host), c.valid) << c.host;
  // The sv literal keeps the trailing NUL, so the view holds nine characters, and the check must
  // see all of them rather than stop at the NUL.
  EXPECT_FALSE(net::detail::is_ipv4_literal("10.1.2.3\0"sv));
}

// The certificate of a PEM file.
X509* read_certificate(const std::string& path) {
  // The memory BIO only reads the bytes of pem, and it is freed before pem goes out of scope.
  const std::string pem = zud::testing::read_file(path);
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  // PEM_read_bio_X509 gives null when no certificate can be parsed. The caller owns the result and
  // releases it with X509_free.
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return cert;
}

// The verification result for `leaf` (signed by the trusted `ca`) under the
// parameters expect_server_name gives an SSL object for `host`.
int verify_for_host(X509* ca, X509* leaf, const std::string& host) {
  // The SSL object only carries the verification parameters that expect_server_name sets on it.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  net::detail::expect_server_name(ssl, host);
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, ca);
  X509_STORE_CTX* verify = X509_STORE_CTX_new();
  X509_STORE_CTX_init(verify, store, leaf, nullptr);
  // Copying those parameters into the store context makes X509_verify_cert check the leaf against
  // the expected host, as a handshake on that SSL object would.
  X509_VERIFY_PARAM_set1(X509_STORE_CTX_get0_param(verify), SSL_get0_param(ssl));
  // The return value is ignored. The error code, X509_V_OK or the specific failure, tells a host
  // mismatch apart from a broken chain.
  X509_verify_cert(verify);
  const int result = X509_STORE_CTX_get_error(verify);
  X509_STORE_CTX_free(verify);
  X509_STORE_free(store);
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  return result;
}

TEST(ServerNameTest, WildcardStandsOnlyForTheWholeLeftMostLabel) {
  zud::testing::TempDir dir;
  zud::testing::CertificateFactory factory(dir);
  const auto ca_files = factory.authority("zud name test CA");
  X509* ca = read_certificate(ca_files.certificate);
  X509* wildcard = read_certificate(factory.server(ca_files, "zud name test", {"*.example.com"}).certificate);
  // Only exact.example.com can match. It is there so that every rejection below comes from the
  // wildcard rule, with a certificate that does verify for some name.
  const std::vector<std::string> partial_names = {"a*.example.com", "*a.example.com", "x*.example.com",
                                                  "exact.example.com"};
  X509* partial = read_certificate(factory.server(ca_files, "zud name test", partial_names).certificate);
  // read_certificate gives null for an unreadable file, which would make every case below fail for
  // the wrong reason.
  ASSERT_TRUE(ca && wildcard && partial);
  struct Case {
    X509* cert;
    const char* host;
    bool accepted;
  } cases[] = {
      {wildcard, "abc.example.com", true},
      {wildcard, "example.com", false},
      {wildcard, "a.b.example.com", false},
      {partial, "abc.example.com", false},
      {partial, "ba.example.com", false},
      {partial, "xb.example.com", false},
      {partial, "a.example.com", false},
      {partial, "exact.example.com", true},
      // One trailing dot (a fully qualified name) is not part of the name checked.
      {wildcard, "abc.example.com.", true},
      {wildcard, "example.com.", false},
      {partial, "exact.example.com.", true},
  };
  for (const auto& c : cases) {
    // A rejected host must fail with the hostname error specifically, not with any other
    // verification error.
    EXPECT_EQ(verify_for_host(ca, c.cert, c.host), c.accepted ? X509_V_OK : X509_V_ERR_HOSTNAME_MISMATCH)
        << (c.cert == wildcard ? "*.example.com" : "partial wildcards") << " for " << c.host;
  }
  X509_free(partial);
  X509_free(wildcard);
  X509_free(ca);
}

TEST(ServerNameTest, TheNameSentIsTheHostWithoutOneTrailingDot) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  for (const auto& [host, sent] : {std::pair{"exact.example.com.", "exact.example.com"},
                                   {"exact.example.com", "exact.example.com"}, {"localhost.", "localhost"}}) {
    SSL* ssl = SSL_new(ctx);
    net::detail::expect_server_name(ssl, host);
    // SSL_get_servername on a client object reports the name set for SNI. A trailing dot must not
    // reach the wire.
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    EXPECT_STREQ(name, sent) << host;
    SSL_free(ssl);
  }
  SSL_CTX_free(ctx);
}

}  // namespace
