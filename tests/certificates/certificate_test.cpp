/*
 * Tests how a CA certificate file is loaded and how a TLS context is made from it.
 * load_certificate chooses its behaviour from the file name's extension before touching the file.
 * .pem and .crt contents come back unchanged, .der contents are wrapped as one PEM block, and
 * other names fail. Each test works in its own temporary directory, and failures carry a top-level
 * message plus a list of causes. The last test sets the certificate environment variables around
 * each make_tls_context call.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/bounded_wait.hpp"
#include "trust_store.hpp"
#include "zar_ovadevi_zizezi/certificate.hpp"

namespace zar_ovadevi_zizezi {
namespace {

namespace fs = std::filesystem;

class CertificateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zud-cert-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the template must be a writable buffer; a fresh
    // directory per test keeps files apart.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates any subdirectories named in name, so nested names work, and returns the full path.
  std::string write(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  fs::path dir_;
};

const std::string kHeader = "-----BEGIN CERTIFICATE-----\n";
const std::string kTrailer = "\n-----END CERTIFICATE-----\n";

TEST_F(CertificateFile, PemAndCrtPassThroughByteForByte) {
  // Holds CRLF and stray bytes after the trailer, showing that the content is neither parsed nor
  // normalised.
  const std::string pem = kHeader + "MIIB\r\nxyz" + kTrailer + std::string("\0\xff\xfe", 3);
  const std::string der_bytes("\x30\x82\x01\x0a\x00", 5);
  // Extension case does not matter, an empty .crt is accepted, and "..pem" still counts as having
  // the pem extension.
  for (const auto& [name, content] : {std::pair{std::string("ca.pem"), pem}, {"ca.PEM", pem}, {"ca.Pem", pem},
                                      {"ca.crt", der_bytes}, {"ca.cRt", std::string()}, {"..pem", pem},
                                      {"sub.dir/ca.pem", pem}}) {
    SCOPED_TRACE(name);
    auto r = load_certificate(write(name, content));
    ASSERT_TRUE(r.ok()) << r.report().message();
    EXPECT_EQ(r.value(), content);
  }
}

// Each case is raw bytes and their padded standard Base64. For example, "ab" becomes YWI=, with
// one pad for a two-byte tail, and empty input leaves an empty body between header and trailer.
TEST_F(CertificateFile, DerBecomesOnePemCertificate) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string(1, '\0'), "AA=="},
      {"", ""},
      {"ab", "YWI="},
      {std::string("\x00\x01\x02", 3), "AAEC"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
  };
  for (const auto& [content, base64] : cases) {
    SCOPED_TRACE(base64);
    auto r = load_certificate(write("ca.DeR", content));
    ASSERT_TRUE(r.ok()) << r.report().message();
    EXPECT_EQ(r.value(), kHeader + base64 + kTrailer);
  }
  // Long content stays on one Base64 line.
  auto r = load_certificate(write("big.der", std::string(3000, 'x')));
  ASSERT_TRUE(r.ok());
  // 3000 bytes encode to 3000 / 3 * 4 = 4000 characters. The first newline after the header comes
  // right after them, so no line wrapping is applied.
  EXPECT_EQ(r.value().size(), kHeader.size() + 4000 + kTrailer.size());
  EXPECT_EQ(r.value().find('\n', kHeader.size()), kHeader.size() + 4000);
}

// Every path lies under a directory that does not exist, yet each error is about the name alone,
// with no cause attached because no file was opened.
TEST_F(CertificateFile, ExtensionRulesComeBeforeTheFile) {
  // None of these files exist: the name alone decides.
  const std::pair<std::string, std::string> cases[] = {
      {"ca.cer", "Unknown extension"},
      {"ca.pem.bak", "Unknown extension"},
      {"ca.", "Unknown extension"},
      {"ca.p\xc3\xa9m", "Unknown extension"},
      {"ca", "No extension"},
      {".pem", "No extension"},
      {"", "No extension"},
      {"/", "No extension"},
      {"C:", "No extension"},
      {"C:\\", "No extension"},
      {".", "No extension"},
      {"certs/..", "No extension"},
      {"certs.d/ca", "No extension"},
      {"certs.pem\\ca", "No extension"},
      {"dir/.pem/", "No extension"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    auto r = load_certificate((dir_ / "missing").string() + "/" + path);
    // Empty, root and drive-letter paths are tested as given, since prefixing them with the
    // missing directory would make them different paths.
    if (path.empty() || path == "/" || path.rfind("C:", 0) == 0) r = load_certificate(path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.report().message(), message);
    EXPECT_TRUE(r.report().causes().empty());
  }
}

// Any read failure gives the same message naming the path, plus exactly one cause carrying the
// operating system's error text. A directory, missing .der and .pem files, and a trailing
// separator after a regular file all fail this way.
TEST_F(CertificateFile, UnreadableFilesNameThePath) {
  fs::create_directories(dir_ / "certs.pem");
  const std::string cases[] = {
      (dir_ / "certs.pem").string(),
      (dir_ / "missing.der").string(),
      (dir_ / "missing.pem").string(),
      write("file.pem", "x") + "/",  // trailing separator: not a directory
  };
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    auto r = load_certificate(path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.report().message(), "Could not read certificate: " + path);
    ASSERT_EQ(r.report().causes().size(), 1u);
    EXPECT_NE(r.report().causes()[0].find("(os error "), std::string::npos);
  }
  auto r = load_certificate(dir_.string() + "/certs.pem");
  // The directory case's cause names the directory error itself.
  EXPECT_NE(r.report().causes()[0].find("Is a directory"), std::string::npos);
}

// A FIFO and symlinks to the zero and null devices pass the extension check, but each is refused
// with the cause "not a regular file".
TEST_F(CertificateFile, OnlyRegularFilesAreRead) {
  const std::string fifo = (dir_ / "fifo.pem").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = (dir_ / "zero.der").string();
  fs::create_symlink("/dev/zero", zero);
  const std::string null = (dir_ / "null.crt").string();
  fs::create_symlink("/dev/null", null);
  for (const auto& path : {fifo, zero, null}) {
    SCOPED_TRACE(path);
    // A FIFO without a writer would block the read: bounded, and unblocked
    // by opening its other end should the load wait for one.
    auto pending = std::async(std::launch::async, [&] { return load_certificate(path); });
    if (pending.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the load blocked";
      // Opening the write end lets a load that is waiting for a writer continue. If nothing is
      // waiting, the open fails and is ignored.
      const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (w >= 0) ::close(w);
    }
    auto r = pending.get();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.report().message(), "Could not read certificate: " + path);
    ASSERT_EQ(r.report().causes().size(), 1u);
    EXPECT_EQ(r.report().causes()[0], "not a regular file");
  }
}

// Why no TLS context could be made, for a certificate file's content or for
// system roots that hold nothing.
TEST_F(CertificateFile, TrustStoreFailures) {
  const std::string missing = (dir_ / "none.pem").string();
  const std::string damaged = write("damaged.pem", kHeader + "@@@@" + kTrailer + kHeader + "MIIB\n");
  const std::string fifo = (dir_ / "fifo.pem").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string no_roots = "no root certificates found in the system";
  // A PEM text with no certificate block still yields a context. Without a PEM, system roots found
  // in an empty directory, a damaged file or a FIFO all end in the same no-roots cause.
  struct Case {
    const char* name;
    std::optional<std::string> pem;
    std::string cert_file;  // SSL_CERT_FILE; SSL_CERT_DIR is an empty directory
    std::string cause;      // empty: a context is made
  } cases[] = {
      {"no certificate at all", std::string("no certificate here\n"), missing, ""},
      {"a certificate that does not parse", kHeader + "@@@@" + kTrailer, missing, "invalid certificate: "},
      {"system roots in an empty directory", std::nullopt, missing, no_roots},
      {"system roots in a file of damaged blocks", std::nullopt, damaged, no_roots},
      {"system roots in a FIFO", std::nullopt, fifo, no_roots},
  };
  fs::create_directory(dir_ / "empty");
  // Both variables are set only for this case's call and cleared right after, so later cases and
  // tests see the environment unchanged.
  for (const auto& c : cases) {
    ::setenv("SSL_CERT_FILE", c.cert_file.c_str(), 1);
    ::setenv("SSL_CERT_DIR", (dir_ / "empty").c_str(), 1);
    // The call is bounded in time, since a lookup reading the FIFO could otherwise wait without
    // end.
    auto context = zud::testing::ends_within(std::chrono::seconds(300), c.name,
                                             [&] { return detail::make_tls_context(c.pem); });
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
    if (c.cause.empty()) {
      EXPECT_TRUE(context.ok()) << c.name;
      continue;
    }
    ASSERT_FALSE(context.ok()) << c.name;
    EXPECT_EQ(context.report().message(), "transport error") << c.name;
    ASSERT_EQ(context.report().causes().size(), 1u) << c.name;
    // Compared as a prefix, because the text after "invalid certificate: " varies with the
    // parser's own message.
    EXPECT_EQ(context.report().causes()[0].rfind(c.cause, 0), 0u) << c.name << ": " << context.report().causes()[0];
  }
}

}  // namespace
}  // namespace zar_ovadevi_zizezi
