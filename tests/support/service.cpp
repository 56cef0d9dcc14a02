/*
 * Launches the test service as a child process that takes its TLS files from the certificate and
 * writes its calls and listening port to files in a temporary directory. The constructor then
 * polls the port file and returns once it parses, or throws with the child's log.
 */
#include "support/service.hpp"

#include <chrono>
#include <thread>

namespace zud::testing {

ServiceProcess::ServiceProcess(const ServerCertificate& cert, const std::string& scenario_json) {
  std::vector<std::string> argv = {test_service_executable(), "--cert",      cert.certificate,           "--key",
                                   cert.key,                  "--calls-out", dir_.file("calls.json"), "--port-file",
                                   dir_.file("port")};
  if (!scenario_json.empty()) argv.insert(argv.end(), {"--scenario", dir_.write("scenario.json", scenario_json)});
  process_ = ChildProcess(argv, dir_.file("service.log"));
  // The loop stops when the child exits or after 3000 tries of 10 ms, about 30 seconds.
  for (int i = 0; i < 3000 && process_.running(); ++i) {
    try {
      // Until the port file yields a number, the exception is caught and the loop retries.
      port_ = static_cast<std::uint16_t>(std::stoul(read_file(dir_.file("port"))));
      return;
    } catch (const std::exception&) {  // not written yet
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  throw SupportError("the test service process did not start:\n" + process_.log());
}

}  // namespace zud::testing
