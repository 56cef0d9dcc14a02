// The local test service set up for TLS with certificates from certs.hpp,
// in this process or as a process of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/certs.hpp"
#include "support/process.hpp"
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

// The test service as a process of its own (borehole-test-service over TLS), for tests
// that count this process's sockets or descriptors: none of them are the service's.
class ServiceProcess {
 public:
  // Starts it with a scenario in its JSON form (none: every call is UNIMPLEMENTED) and waits
  // (bounded) until it reports its port; throws SupportError with its output when it does not.
  explicit ServiceProcess(const ServerCertificate& cert, const std::string& scenario_json = {});
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  std::uint16_t port() const { return port_; }
  // The recorded calls as the process wrote them last (--calls-out).
  std::string calls_json() const { return read_file(dir_.file("calls.json")); }
  ChildProcess& process() { return process_; }

 private:
  TempDir dir_;
  ChildProcess process_;
  std::uint16_t port_ = 0;
};

}  // namespace zud::testing
