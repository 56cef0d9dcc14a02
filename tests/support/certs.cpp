#include "support/certs.hpp"

#include <arpa/inet.h>

#include <filesystem>

namespace zud::testing {
namespace {

bool is_ip(const std::string& s) {
  unsigned char buf[16];
  return ::inet_pton(AF_INET, s.c_str(), buf) == 1 || ::inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

}  // namespace

CertificateAuthority CertificateFactory::authority(const std::string& name) {
  std::string base = dir_.file("ca" + std::to_string(++counter_));
  CertificateAuthority ca{base + ".pem", base + ".key"};
  std::vector<std::string> argv = {"openssl", "req", "-x509", "-new"};
  argv.insert(argv.end(), kNewKey.begin(), kNewKey.end());
  argv.insert(argv.end(), {"-keyout", ca.key, "-out", ca.certificate, "-days", "3", "-subj", "/CN=" + name,
                           "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                           "keyUsage=critical,keyCertSign,cRLSign"});
  run_program(argv);
  return ca;
}

ServerCertificate CertificateFactory::server(const CertificateAuthority& ca, const std::string& name,
                                             const std::vector<std::string>& alt_names) {
  std::string base = dir_.file("server" + std::to_string(++counter_));
  ServerCertificate cert{base + ".pem", base + ".key"};
  std::vector<std::string> argv = {"openssl", "req", "-new"};
  argv.insert(argv.end(), kNewKey.begin(), kNewKey.end());
  argv.insert(argv.end(), {"-keyout", cert.key, "-out", base + ".csr", "-subj", "/CN=" + name});
  run_program(argv);

  std::string san;
  for (const auto& n : alt_names) san += (san.empty() ? "" : ",") + std::string(is_ip(n) ? "IP:" : "DNS:") + n;
  std::string ext = dir_.write("server" + std::to_string(counter_) + ".ext",
                               "basicConstraints=CA:FALSE\n"
                               "keyUsage=critical,digitalSignature,keyEncipherment\n"
                               "extendedKeyUsage=serverAuth\n"
                               "subjectAltName=" + san + "\n");
  run_program({"openssl", "x509", "-req", "-in", base + ".csr", "-CA", ca.certificate, "-CAkey", ca.key,
               "-CAcreateserial", "-CAserial", base + ".srl", "-out", cert.certificate, "-days", "3", "-extfile",
               ext});
  return cert;
}

std::string CertificateFactory::der_copy(const std::string& pem_file, const std::string& file_name) {
  std::string out = dir_.file(file_name);
  run_program({"openssl", "x509", "-in", pem_file, "-outform", "DER", "-out", out});
  return out;
}

std::string CertificateFactory::copy(const std::string& file, const std::string& file_name) {
  std::string out = dir_.file(file_name);
  std::filesystem::copy_file(file, out, std::filesystem::copy_options::overwrite_existing);
  return out;
}

TestPki::TestPki() {
  CertificateFactory f(dir);
  ca = f.authority("zud test CA");
  localhost = f.server(ca, "localhost", {"localhost", "127.0.0.1"});
  other_name = f.server(ca, "other.invalid", {"other.invalid"});
  unrelated_ca = f.authority("zud unrelated CA");
}

}  // namespace zud::testing
