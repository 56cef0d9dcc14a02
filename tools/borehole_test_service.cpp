// borehole-test-service: the scriptable local borehole service as a process.
//
//   borehole-test-service [--scenario FILE] [--cert PEM --key PEM] [--port N]
//                         [--port-file FILE] [--calls-out FILE] [--proto FILE] [--no-h2]
//
// Listens on 127.0.0.1 (TLS when --cert and --key are given, plain HTTP/2
// otherwise), prints the port on the first line of standard output, writes
// every received call as JSON to --calls-out, re-reads the scenario on SIGHUP
// and stops on SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "zud_test_service/test_service.hpp"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw zud::test::ServiceError("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file_atomically(const std::string& path, const std::string& content) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw zud::test::ServiceError("cannot write " + tmp);
  }
  std::filesystem::rename(tmp, path);
}

int usage() {
  std::cerr << "usage: borehole-test-service [--scenario FILE] [--cert PEM --key PEM] [--port N]\n"
               "                             [--port-file FILE] [--calls-out FILE] [--proto FILE] [--no-h2]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenario_file, cert, key, port_file, calls_out, proto;
  zud::test::ServiceOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
      return argv[++i];
    };
    try {
      if (a == "--scenario") scenario_file = value();
      else if (a == "--cert") cert = value();
      else if (a == "--key") key = value();
      else if (a == "--port") options.port = static_cast<std::uint16_t>(std::stoul(value()));
      else if (a == "--port-file") port_file = value();
      else if (a == "--calls-out") calls_out = value();
      else if (a == "--proto") proto = value();
      else if (a == "--no-h2") options.mode = zud::test::FrontMode::tls_without_h2;
      else return usage();
    } catch (const std::exception& e) {
      std::cerr << "borehole-test-service: " << e.what() << "\n";
      return usage();
    }
  }
  if (cert.empty() != key.empty()) return usage();

  // Signals are taken by sigwait below; block them before any thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    if (!cert.empty()) {
      options.tls = zud::test::TlsIdentity{.certificate_chain_pem = read_file(cert), .private_key_pem = read_file(key)};
    }
    zud::test::Scenario scenario;
    if (!scenario_file.empty()) scenario = zud::test::parse_scenario_json(read_file(scenario_file), proto);

    zud::test::TestService service(options);
    service.set_scenario(std::move(scenario));
    std::mutex write_mutex;
    if (!calls_out.empty()) {
      write_file_atomically(calls_out, zud::test::recorded_calls_json({}, proto));
      service.on_call([&](const zud::test::RecordedCall&) {
        std::lock_guard lock(write_mutex);
        try {
          write_file_atomically(calls_out, zud::test::recorded_calls_json(service.calls(), proto));
        } catch (const std::exception& e) {
          std::cerr << "borehole-test-service: " << e.what() << "\n";
        }
      });
    }
    // Standard output first: once the port file exists, the port has been printed.
    std::cout << service.port() << std::endl;
    if (!port_file.empty()) write_file_atomically(port_file, std::to_string(service.port()) + "\n");

    for (;;) {
      int sig = 0;
      sigwait(&signals, &sig);
      if (sig != SIGHUP) break;
      try {
        if (!scenario_file.empty())
          service.set_scenario(zud::test::parse_scenario_json(read_file(scenario_file), proto));
      } catch (const std::exception& e) {
        std::cerr << "borehole-test-service: scenario not reloaded: " << e.what() << "\n";
      }
    }
    service.stop();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "borehole-test-service: " << e.what() << "\n";
    return 1;
  }
}
