/*
 * Creates CA and server key pairs by running the make-certs script with a subcommand and file
 * paths, and builds the default test PKI from them. Each key or certificate file name takes the
 * next number from the factory's counter, so repeated calls on one factory do not reuse a name.
 * der_copy, trusted_copy and copy instead write under the name the caller gives. The files live in
 * the borrowed TempDir and vanish when it does.
 */
#include "support/certs.hpp"

#include <filesystem>

namespace zud::testing {

namespace {

// scripts/make-certs.sh makes every key and certificate.
void make_certs(std::vector<std::string> args) {
  // Running the script through bash means it does not need its executable bit; the path comes from
  // the ZUD_MAKE_CERTS macro.
  args.insert(args.begin(), {"bash", ZUD_MAKE_CERTS});
  // run_program throws SupportError carrying the script's output when it exits non-zero, so a
  // failed step stops the test at once.
  run_program(args);
}

}  // namespace

CertificateAuthority CertificateFactory::authority(const std::string& name) {
  // With a fresh factory the first authority is written as ca1.pem and ca1.key, and a following
  // server call uses server2.
  std::string base = dir_.file("ca" + std::to_string(++counter_));
  CertificateAuthority ca{base + ".pem", base + ".key"};
  make_certs({"ca", ca.certificate, ca.key, name});
  return ca;
}

ServerCertificate CertificateFactory::server(const CertificateAuthority& ca, const std::string& name,
                                             const std::vector<std::string>& alt_names) {
  std::string base = dir_.file("server" + std::to_string(++counter_));
  ServerCertificate cert{base + ".pem", base + ".key"};
  // Any alternative names follow the subject name as extra script arguments.
  std::vector<std::string> args = {"server", cert.certificate, cert.key, ca.certificate, ca.key, name};
  args.insert(args.end(), alt_names.begin(), alt_names.end());
  make_certs(args);
  return cert;
}

std::string CertificateFactory::der_copy(const std::string& pem_file, const std::string& file_name) {
  std::string out = dir_.file(file_name);
  make_certs({"der", pem_file, out});
  return out;
}

std::string CertificateFactory::trusted_copy(const std::string& pem_file, const std::string& file_name) {
  std::string out = dir_.file(file_name);
  make_certs({"trusted", pem_file, out});
  return out;
}

std::string CertificateFactory::copy(const std::string& file, const std::string& file_name) {
  std::string out = dir_.file(file_name);
  std::filesystem::copy_file(file, out, std::filesystem::copy_options::overwrite_existing);
  return out;
}

TestPki::TestPki() {
  // This order numbers the files ca1, server2, server3 and ca4.
  CertificateFactory f(dir);
  ca = f.authority("zud test CA");
  localhost = f.server(ca, "localhost", {"localhost", "127.0.0.1"});
  other_name = f.server(ca, "other.invalid", {"other.invalid"});
  unrelated_ca = f.authority("zud unrelated CA");
}

}  // namespace zud::testing
