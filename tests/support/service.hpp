// The local test service set up for TLS with certificates from certs.hpp.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/certs.hpp"
#include "zud_test_service/test_service.hpp"

namespace zud::testing {

inline zud::test::TlsIdentity tls_identity(const ServerCertificate& cert) {
  return {cert.chain_pem(), cert.key_pem()};
}

inline std::unique_ptr<zud::test::TestService> start_tls_service(
    const ServerCertificate& cert, zud::test::FrontMode mode = zud::test::FrontMode::grpc) {
  zud::test::ServiceOptions options;
  options.tls = tls_identity(cert);
  options.mode = mode;
  return std::make_unique<zud::test::TestService>(std::move(options));
}

// A method that answers with these messages at once, then the status `code` (a gRPC code number) and `message`.
inline zud::test::MethodScenario replies(std::vector<std::string> messages, int code = 0, std::string message = {}) {
  zud::test::MethodScenario scenario;
  for (auto& m : messages) scenario.messages.push_back({std::move(m), {}});
  scenario.code = code;
  scenario.message = std::move(message);
  return scenario;
}

// Path of the borehole-test-service executable.
inline const char* test_service_executable() { return ZUD_TEST_SERVICE_EXE; }

}  // namespace zud::testing
