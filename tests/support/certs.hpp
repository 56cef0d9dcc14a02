// Certificates made at test time by scripts/make-certs.sh.
#pragma once

#include <string>
#include <vector>

#include "support/process.hpp"

namespace zud::testing {

struct CertificateAuthority {
  std::string certificate;  // PEM file
  std::string key;          // PEM file
};

struct ServerCertificate {
  std::string certificate;  // PEM file: the leaf
  std::string key;          // PEM file
  std::string chain_pem() const { return read_file(certificate); }
  std::string key_pem() const { return read_file(key); }
};

// Makes keys and certificates inside `dir`, which must outlive the files' use.
class CertificateFactory {
 public:
  explicit CertificateFactory(const TempDir& dir) : dir_(dir) {}

  CertificateAuthority authority(const std::string& name);
  // A server certificate signed by `ca` for the given names; names that are IP
  // addresses become IP entries of the subject alternative name, others DNS entries.
  ServerCertificate server(const CertificateAuthority& ca, const std::string& name,
                           const std::vector<std::string>& alt_names);
  // The certificate of a PEM file in DER form, written to `file_name` in the directory.
  std::string der_copy(const std::string& pem_file, const std::string& file_name);
  // The certificate of a PEM file as a TRUSTED CERTIFICATE block (openssl x509 -trustout).
  std::string trusted_copy(const std::string& pem_file, const std::string& file_name);
  // A byte copy of a file under another name (for example a PEM certificate as name.crt).
  std::string copy(const std::string& file, const std::string& file_name);

 private:
  const TempDir& dir_;
  int counter_ = 0;
};

// The usual set: a CA, a server certificate for localhost and 127.0.0.1 signed by
// it, a certificate for another host name signed by the same CA, and a second CA
// that signed nothing here.
struct TestPki {
  TempDir dir;
  CertificateAuthority ca;
  ServerCertificate localhost;
  ServerCertificate other_name;
  CertificateAuthority unrelated_ca;

  TestPki();
};

}  // namespace zud::testing
