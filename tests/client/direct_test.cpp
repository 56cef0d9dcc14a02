// Direct TLS connections to the test service: calls, trust and the exact
// top-level texts of failed creations.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "common.hpp"
#include "support/bounded_wait.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/stdio.hpp"
#include "zud/text/base64.hpp"

namespace integration {
namespace {

using namespace std::chrono_literals;
using zud::testing::replies;

TEST(DirectTls, UnaryAndStreamingCallsWithTheRequestTheServiceExpects) {
  // One service answers both methods; the checks afterwards read back what it recorded of each
  // call.
  auto service = zud::testing::start_tls_service(pki().localhost);
  service->set_method("GetBoreholeCount", replies({count_message(7)}));
  service->set_method("ListBoreholes", replies({borehole("B1"), borehole("B2"), borehole("B3")}));
  auto client = create("localhost", service->port(), pki().ca.certificate);
  ASSERT_TRUE(client) << last_error();

  auto n = count(*client);
  // The streamed text is built only when the assertion fails, so std::get on the error is reached
  // only when the result holds one.
  ASSERT_TRUE(std::holds_alternative<std::uint64_t>(n)) << std::get<zud::client::Error>(n).message;
  EXPECT_EQ(std::get<std::uint64_t>(n), 7u);
  auto listed = list(*client);
  EXPECT_FALSE(listed.error.has_value());
  EXPECT_EQ(listed.ids, (std::vector<std::string>{"B1", "B2", "B3"}));

  auto calls = service->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].path, "/zud_adevoded.BoreholeService/GetBoreholeCount");
  EXPECT_EQ(calls[1].path, "/zud_adevoded.BoreholeService/ListBoreholes");
  // Each call must carry host:port as authority, exactly one request message, a half-closed
  // request side, no deadline and a non-empty user-agent.
  for (const auto& c : calls) {
    EXPECT_EQ(c.authority, "localhost:" + std::to_string(service->port()));
    EXPECT_EQ(c.messages.size(), 1u);
    EXPECT_TRUE(c.half_closed);
    EXPECT_FALSE(c.has_deadline);
    bool agent = false;
    // Any non-empty user-agent entry in the metadata is enough.
    for (const auto& [k, v] : c.metadata) agent |= k == "user-agent" && !v.empty();
    EXPECT_TRUE(agent);
  }
  // Both calls shared one connection.
  EXPECT_EQ(service->accepted_connections(), 1u);
}

// A PEM certificate whose first line of content is lost: the markers stand,
// the block does not parse.
std::string damaged(const std::string& pem) {
  // Start of the body, just past the BEGIN line; the return then drops everything up to and
  // including the next newline, so "BEGIN\nAAA\nBBB\nEND\n" keeps "BEGIN\nBBB\nEND\n".
  const std::size_t body = pem.find('\n') + 1;
  return pem.substr(0, body) + pem.substr(pem.find('\n', body) + 1);
}

// A PEM certificate cut off in the middle: a BEGIN without its END.
std::string cut_short(const std::string& pem) { return pem.substr(0, pem.size() / 2) + "\n"; }

// A PEM certificate whose header says it is encrypted: reading it would ask
// for a pass phrase.
std::string encrypted_looking(const std::string& pem) {
  const std::size_t body = pem.find('\n') + 1;
  // The headers and their blank line go right after the BEGIN line, ahead of the unchanged body.
  return pem.substr(0, body) + "Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF\n\n" +
         pem.substr(body);
}

// A PEM certificate as a CERTIFICATE block whose data holds bytes after the
// certificate (whole Base64 groups, no padding), then `last_line` before the
// END line.
std::string with_bytes_after(const std::string& pem, const std::string& last_line = "") {
  const std::size_t body = pem.find('\n') + 1;
  // The Base64 body between the BEGIN line and the first END marker, with line breaks removed
  // before decoding.
  std::string base64 = pem.substr(body, pem.find("-----END ") - body);
  std::erase_if(base64, [](char c) { return c == '\n' || c == '\r'; });
  std::string der = zud::text::base64_decode(base64).value();
  // Pads to a multiple of three and always adds at least one byte: 1000 bytes get two zeros to
  // make 1002, 999 get three to make 1002, so the Base64 has no '=' padding.
  der.append(3 - der.size() % 3, '\0');
  const std::string encoded = zud::text::base64_encode(der);
  std::string out = "-----BEGIN CERTIFICATE-----\n";
  // Rewrapped at 64 characters per line; the label is CERTIFICATE whatever the input's label was.
  for (std::size_t at = 0; at < encoded.size(); at += 64) out += encoded.substr(at, 64) + "\n";
  return out + last_line + "-----END CERTIFICATE-----\n";
}

// Reading certificate data must leave the process's standard input unread and
// write no prompt.
const std::string kStdin = "the script's own input\n";
// Undoes the redirection before checking, so any later output goes to the real streams again.
void expect_stdio_untouched(zud::testing::RedirectedStdio& stdio, const char* name) {
  // restore hands back the input left unread and everything written while redirected.
  const auto seen = stdio.restore();
  EXPECT_EQ(seen.unread, kStdin) << name;
  EXPECT_EQ(seen.written.find("pass phrase"), std::string::npos) << name << ": " << seen.written;
}

TEST(DirectTls, CreationSucceedsOrFailsWithTheExactText) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  auto other = zud::testing::start_tls_service(pki().other_name);
  // The four services differ only in the certificate they present or, for no_h2, in a TLS front
  // that does not offer h2.
  auto no_h2 = zud::testing::start_tls_service(pki().localhost, zud::test::FrontMode::tls_without_h2);
  zud::testing::TempDir dir;
  zud::testing::CertificateFactory files(dir);
  // Names the host in its subject CN only, without subjectAltName.
  auto cn_only = zud::testing::start_tls_service(files.server(pki().ca, "localhost", {}));
  // The same CA in several files: the cases expect PEM and DER accepted under matching extensions,
  // DER rejected in a .crt file and a .txt extension refused outright.
  std::string der = files.der_copy(pki().ca.certificate, "ca.der");
  std::string crt = files.copy(pki().ca.certificate, "ca.crt");
  std::string der_as_crt = files.copy(der, "der.crt");
  std::string txt = files.copy(pki().ca.certificate, "ca.txt");
  std::string fifo = dir.file("fifo.pem");
  // A FIFO nobody writes to; the case using it expects a read error naming the path.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Raw texts of our CA and an unrelated one, combined below into bundles with the usable CA first
  // or last.
  const std::string ca = zud::testing::read_file(pki().ca.certificate);
  const std::string unrelated = zud::testing::read_file(pki().unrelated_ca.certificate);
  std::string encrypted = dir.write("encrypted.pem", encrypted_looking(unrelated) + ca);
  std::string trusted = files.trusted_copy(pki().ca.certificate, "trusted.pem");
  std::string key_and_ca = dir.write("key-and-ca.pem", zud::testing::read_file(pki().ca.key) + ca);
  std::string damaged_first = dir.write("damaged-first.pem", damaged(unrelated) + ca);
  std::string cut_short_last = dir.write("cut-short-last.pem", ca + cut_short(unrelated));
  // A free port with nothing listening on it.
  std::uint16_t closed = zud::testing::pick_free_port();
  // Most failures surface only as this generic text, whether trust, name checking, listening or
  // protocol negotiation went wrong.
  const std::string transport = error_json("Internal", "transport error");

  struct Case {
    const char* name;
    std::string host;
    std::uint16_t port;
    std::string cert;
    std::string error;  // empty: created
  } cases[] = {
      {"PEM CA file", "localhost", service->port(), pki().ca.certificate, ""},
      {"DER CA file", "localhost", service->port(), der, ""},
      {"PEM in a CRT file", "localhost", service->port(), crt, ""},
      {"the CA as a trusted certificate", "localhost", service->port(), trusted, ""},
      {"a private key beside the CA", "localhost", service->port(), key_and_ca, ""},
      {"a damaged certificate block before the CA", "localhost", service->port(), damaged_first, transport},
      {"a certificate block cut short after the CA", "localhost", service->port(), cut_short_last, transport},
      {"IPv4 literal host", "127.0.0.1", service->port(), pki().ca.certificate, ""},
      {"DER in a CRT file gives no root", "localhost", service->port(), der_as_crt, transport},
      {"unknown extension", "localhost", service->port(), txt, error_json("Internal", "Unknown extension")},
      {"FIFO as certificate file", "localhost", service->port(), fifo,
       error_json("Internal", "Could not read certificate: " + fifo)},
      {"an encrypted-looking block before the CA", "localhost", service->port(), encrypted, transport},
      {"unrelated CA", "localhost", service->port(), pki().unrelated_ca.certificate, transport},
      {"certificate for another host", "localhost", other->port(), pki().ca.certificate, transport},
      {"host only in the certificate's CN", "localhost", cn_only->port(), pki().ca.certificate, transport},
      {"nothing listening", "localhost", closed, pki().ca.certificate, transport},
      {"server without h2", "localhost", no_h2->port(), pki().ca.certificate, transport},
  };
  // Standard input is replaced per case, so a certificate read that consumes input or prints a
  // prompt is reported under this case's name.
  for (const auto& c : cases) {
    zud::testing::RedirectedStdio stdio(kStdin);
    auto client = create(c.host, c.port, c.cert);
    expect_stdio_untouched(stdio, c.name);
    if (c.error.empty()) {
      EXPECT_TRUE(client) << c.name << ": " << last_error();
    } else {
      // A failed creation must give exactly the expected JSON, compared as a whole string.
      EXPECT_FALSE(client) << c.name;
      EXPECT_EQ(last_error(), c.error) << c.name;
    }
  }
  // The no-h2 server must really have accepted a connection, so its case does not pass merely
  // because nothing listened.
  EXPECT_GE(no_h2->accepted_connections(), 1u);
}

TEST(DirectTls, SystemRootsComeFromEveryReadableCertificateInSslCertFile) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  service->set_method("GetBoreholeCount", replies({count_message(1)}));
  const std::string ca = zud::testing::read_file(pki().ca.certificate);
  const std::string unrelated = zud::testing::read_file(pki().unrelated_ca.certificate);
  std::string trusted_ca = ca;
  for (const char* marker : {"BEGIN ", "END "}) {
    // Inserts TRUSTED after each marker: "BEGIN CERTIFICATE" becomes "BEGIN TRUSTED CERTIFICATE",
    // and the END line likewise.
    const std::size_t at = trusted_ca.find(marker) + std::string(marker).size();
    trusted_ca.insert(at, "TRUSTED ");
  }
  zud::testing::TempDir dir;
  const std::string fifo = dir.file("fifo.pem");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string transport = error_json("Internal", "transport error");

  struct Case {
    const char* name;
    std::string file;   // SSL_CERT_FILE: this content in a file, or the FIFO
    std::string error;  // empty: created, and a call succeeds
  } cases[] = {
      {"the CA", ca, ""},
      {"a damaged block before the CA", damaged(unrelated) + ca, ""},
      {"a block cut short before the CA", cut_short(unrelated) + ca, ""},
      {"a damaged block after the CA", ca + damaged(unrelated), ""},
      {"a private key beside the CA", zud::testing::read_file(pki().ca.key) + ca, ""},
      {"the CA as a trusted certificate", trusted_ca, ""},
      {"an encrypted-looking block before the CA", encrypted_looking(unrelated) + ca, ""},
      {"the CA with bytes after the certificate", with_bytes_after(ca), ""},
      {"the CA with a line holding an END marker after other characters",
       with_bytes_after(ca, "-----END-----END XY-----\n"), ""},
      {"the CA after a byte order mark", "\xEF\xBB\xBF" + ca, ""},
      {"the CA with its BEGIN marker after other characters", "x" + ca, transport},
      {"the CA commented out", "# " + ca, transport},
      {"only an unrelated CA", unrelated, transport},
      {"only damaged blocks", damaged(ca) + cut_short(ca), transport},
      {"a FIFO without a writer", "", transport},
  };
  ::unsetenv("SSL_CERT_DIR");
  // SSL_CERT_DIR was cleared beforehand, so the file named by SSL_CERT_FILE is the only source of
  // roots; empty content selects the FIFO.
  for (const auto& c : cases) {
    // Each case writes its own file, named after the case.
    const std::string path = c.file.empty() ? fifo : dir.write(std::string(c.name) + ".pem", c.file);
    ::setenv("SSL_CERT_FILE", path.c_str(), 1);
    zud::testing::RedirectedStdio stdio(kStdin);
    // Creation runs under a 300-second bound, so a blocking read of the FIFO fails the case
    // instead of hanging the run; the last error is read inside the same call, right after
    // creation.
    auto [client, error] = zud::testing::ends_within(300s, c.name, [&] {
      auto created = create("localhost", service->port(), std::nullopt);
      return std::pair(std::move(created), last_error());
    });
    expect_stdio_untouched(stdio, c.name);
    ::unsetenv("SSL_CERT_FILE");
    // SSL_CERT_FILE is already removed here, so no case leaves it set for later cases or tests.
    if (c.error.empty()) {
      EXPECT_TRUE(client) << c.name << ": " << error;
      // A successful creation must also complete a call, showing that the roots found actually
      // verify the service.
      if (client) {
        EXPECT_TRUE(std::holds_alternative<std::uint64_t>(count(*client))) << c.name;
      }
    } else {
      EXPECT_FALSE(client) << c.name;
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
}

TEST(DirectTls, SystemRootsComeFromEveryCertificateInSslCertDir) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  service->set_method("GetBoreholeCount", replies({count_message(1)}));
  // Plain files as a user would copy them, not OpenSSL's hash-named links,
  // beside things that are no certificate at all.
  zud::testing::TempDir plain, unrelated, damaged_first, empty;
  // Besides our CA, plain holds an unrelated CA, a text file, a directory and a FIFO named like
  // certificates; its success case needs every one of them skipped or tolerated.
  zud::testing::CertificateFactory plain_files(plain), unrelated_files(unrelated);
  plain_files.copy(pki().unrelated_ca.certificate, "first.pem");
  plain_files.copy(pki().ca.certificate, "our-ca.pem");
  plain.write("notes.txt", "not a certificate\n");
  std::filesystem::create_directory(plain.file("sub.pem"));
  ASSERT_EQ(::mkfifo(plain.file("pipe.pem").c_str(), 0600), 0);
  unrelated_files.copy(pki().unrelated_ca.certificate, "unrelated.pem");
  damaged_first.write("bundle.pem", damaged(zud::testing::read_file(pki().unrelated_ca.certificate)) +
                                        zud::testing::read_file(pki().ca.certificate));
  const std::string transport = error_json("Internal", "transport error");

  struct Case {
    const char* name;
    std::string dirs;
    std::string error;  // empty: created
  } cases[] = {
      {"plain files", plain.path().string(), ""},
      {"second of two directories", "/nonexistent:" + unrelated.path().string() + ":" + plain.path().string(), ""},
      {"a damaged block before the CA in a file", damaged_first.path().string(), ""},
      {"only an unrelated CA", unrelated.path().string(), transport},
      {"empty directory", empty.path().string(), transport},
  };
  ::unsetenv("SSL_CERT_FILE");
  // SSL_CERT_FILE was cleared so the directories are the only source; SSL_CERT_DIR takes a
  // colon-separated list, and a missing first entry must not stop the search.
  for (const auto& c : cases) {
    ::setenv("SSL_CERT_DIR", c.dirs.c_str(), 1);
    auto client = create("localhost", service->port(), std::nullopt);
    ::unsetenv("SSL_CERT_DIR");
    if (c.error.empty()) {
      // ASSERT rather than EXPECT, because the count that follows would dereference a null client.
      ASSERT_TRUE(client) << c.name << ": " << last_error();
      EXPECT_TRUE(std::holds_alternative<std::uint64_t>(count(*client))) << c.name;
    } else {
      EXPECT_FALSE(client) << c.name;
      // Not finding the CA gives the same generic transport text as in the file cases.
      EXPECT_EQ(last_error(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace integration
