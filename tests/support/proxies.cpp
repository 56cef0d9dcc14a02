/*
 * Starts proxy daemons for tests. Each factory gives start a lambda that builds the argv, and for
 * dante and tinyproxy also writes a config file, for a chosen loopback port. start runs it as a
 * ChildProcess and waits until that process is seen listening. The ProxyServer owns its TempDir,
 * so config, pid file and log stay in place while the daemon runs. dir_ is declared before
 * process_, so the daemon is stopped before the directory is removed.
 */
#include "support/proxies.hpp"

#include <unistd.h>

#include "zud/text/base64.hpp"

namespace zud::testing {

std::string ProxyServer::uri(const std::string& scheme) const {
  return scheme + "://127.0.0.1:" + std::to_string(port_);
}

template <typename MakeArgv>
ProxyServer ProxyServer::start(const std::string& name, MakeArgv make_argv) {
  ProxyServer p;
  // TempDir can be neither copied nor moved, so it is held by pointer; this lets the ProxyServer
  // be moved.
  p.dir_ = std::make_unique<TempDir>();
  std::string last_log;
  // Another process may take the port between picking and binding it; try a few.
  for (int attempt = 0; attempt < 5; ++attempt) {
    p.port_ = pick_free_port();
    std::vector<std::string> argv = make_argv(*p.dir_, p.port_);
    // The move assignment stops the previous attempt's process; each attempt truncates and reuses
    // the same log file.
    p.process_ = ChildProcess(argv, p.dir_->file(name + ".log"));
    if (wait_until_listening(p.process_, p.port_, std::chrono::seconds(10))) return p;
    // The log is read before stopping, so the final error shows the last attempt's output.
    last_log = p.process_.log();
    p.process_.stop();
  }
  // Reached only after all five attempts failed to listen within 10 seconds each.
  throw SupportError(name + " did not start listening:\n" + last_log);
}

ProxyServer ProxyServer::microsocks(std::optional<UserPassword> auth) {
  // auth is captured by reference; start calls the lambda only within this call.
  return start("microsocks", [&](const TempDir&, std::uint16_t port) {
    std::vector<std::string> argv = {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
    if (auth) argv.insert(argv.end(), {"-u", auth->user, "-P", auth->password});
    return argv;
  });
}

ProxyServer ProxyServer::dante() {
  return start("danted", [](const TempDir& dir, std::uint16_t port) {
    // The privileged and unprivileged user lines are written only when the effective user is root.
    std::string users = ::geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: nobody\n" : "";
    std::string conf = dir.write("danted.conf",
                                 "logoutput: stderr\n"
                                 "internal: 127.0.0.1 port = " + std::to_string(port) + "\n"
                                 "external: 127.0.0.1\n"
                                 "clientmethod: none\n"
                                 "socksmethod: none\n" + users +
                                 "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                                 "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  command: connect\n"
                                 "  protocol: tcp\n}\n");
    // The pid file goes into the temporary directory too.
    return std::vector<std::string>{"danted", "-f", conf, "-p", dir.file("danted.pid"), "-N", "1"};
  });
}

ProxyServer ProxyServer::tinyproxy(std::optional<UserPassword> auth, const std::vector<std::uint16_t>& connect_ports) {
  return start("tinyproxy", [&](const TempDir& dir, std::uint16_t port) {
    std::string conf = "Port " + std::to_string(port) +
                       "\nListen 127.0.0.1\nTimeout 60\nMaxClients 200\nAllow 127.0.0.1\nLogLevel Info\n"
                       "PidFile \"" + dir.file("tinyproxy.pid") + "\"\n";
    // With no ports given, no ConnectPort lines are written.
    for (auto p : connect_ports) conf += "ConnectPort " + std::to_string(p) + "\n";
    if (auth) conf += "BasicAuth " + auth->user + " " + auth->password + "\n";
    return std::vector<std::string>{"tinyproxy", "-d", "-c", dir.write("tinyproxy.conf", conf)};
  });
}

std::string basic_authorization(const UserPassword& auth) {
  // For example, user "a" with password "b" gives "Basic YTpi", the base64 of "a:b".
  return "Basic " + zud::text::base64_encode(auth.user + ":" + auth.password);
}

}  // namespace zud::testing
