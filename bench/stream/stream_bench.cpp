// Whole-process stream benchmark: a TLS server on the gRPC C++ library streams
// ListBoreholes with N boreholes, either flushing every message on its own or
// batching writes, with distinct identifiers or all with one (each borehole
// replacing the one before in the result); three clients, each a separate
// process, fetch the result as JSON text: our C API, our PHP module, and a
// gRPC C++ stub client with libprotobuf and its JSON printer. Every client's
// result is first checked against the data sent, then the clients run
// interleaved for several rounds; wall time, CPU time, peak RSS and context
// switches are per client process (wait4). Prints one table with min and
// median and the ratios ours / gRPC C++.
//   stream_bench [--rounds R] [--counts N,N..] [--modes flush,batch] [--keys distinct,one]
//                [--clients capi,php,grpc] [--php PHP]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "boreholes.hpp"
#include "driver.hpp"
#include "support/files.hpp"
#include "zud/json/reader.hpp"

extern char** environ;

namespace {

using namespace zud::bench;

namespace fs = std::filesystem;

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return out;
    }
  }
}

// A started child process with pipes to its stdin and from its stdout.
struct Child {
  pid_t pid = -1;
  int in = -1;   // our end of its stdin
  int out = -1;  // our end of its stdout
};

Child spawn(const std::vector<std::string>& argv) {
  int to_child[2], from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) throw Failure("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Child child;
  const int rc = ::posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (rc != 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    throw Failure("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  child.in = to_child[1];
  child.out = from_child[0];
  return child;
}

// Runs a helper command; fails unless it succeeds.
void run_checked(const std::vector<std::string>& argv) {
  Child c = spawn(argv);
  ::close(c.in);
  read_all(c.out);
  ::close(c.out);
  int status = 0;
  ::waitpid(c.pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw Failure(argv[0] + " " + argv[1] + " failed");
}

struct Sample {
  double wall_ms = 0;
  double cpu_ms = 0;
  double rss_mib = 0;
  double switches = 0;
  double server_cpu_ms = 0;
  std::string output;
};

// CPU time (user + system) a running process has used so far, all threads,
// from /proc/PID/stat; in clock ticks, so to 10 ms.
double process_cpu_ms(pid_t pid) {
  const std::string stat = zud::testing::file_content("/proc/" + std::to_string(pid) + "/stat").value_or("");
  // The fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::strtod(field.c_str(), nullptr);
  }
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Runs one client to its end; its resource use comes from wait4, the
// server's CPU time during the run from the server's own count.
Sample measure(const std::vector<std::string>& argv, pid_t server) {
  const double server_before = process_cpu_ms(server);
  const auto start = std::chrono::steady_clock::now();
  Child c = spawn(argv);
  ::close(c.in);
  Sample s;
  s.output = read_all(c.out);
  ::close(c.out);
  int status = 0;
  rusage ru{};
  while (::wait4(c.pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw Failure("client failed: " + argv[0]);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  s.wall_ms = std::chrono::duration<double, std::milli>(end - start).count();
  s.cpu_ms = ms(ru.ru_utime) + ms(ru.ru_stime);
  s.rss_mib = static_cast<double>(ru.ru_maxrss) / 1024.0;
  s.switches = static_cast<double>(ru.ru_nvcsw + ru.ru_nivcsw);
  s.server_cpu_ms = process_cpu_ms(server) - server_before;
  return s;
}

struct Server {
  std::string mode;
  bool one_key = false;
  std::uint64_t count = 0;
  Child child;
  std::string port;
};

struct Client {
  std::string name;   // as given on the command line
  std::string label;  // in the table
  std::vector<std::string> argv;  // host, port, cert and the optional output file follow
};

// Checks a result text against the boreholes the server sent: one member per
// identifier, in byte order, each value holding the six fields of the last
// borehole sent with it.
void check_result(const std::string& text, const Server& server, const std::string& who) {
  std::map<std::string, zud_adevoded::Borehole> expected;
  for (std::uint64_t i = 0; i < server.count; ++i) {
    auto b = zud::bench::make_borehole(i, server.one_key);
    expected.insert_or_assign(b.id(), std::move(b));
  }
  auto fail = [&](const std::string& why) { throw Failure(who + ": " + why); };
  zud::json::Reader r(text);
  if (!r.begin_object()) fail("the result is not a JSON object");
  auto next = expected.begin();
  std::string key, field;
  while (r.next_member(key)) {
    if (next == expected.end()) fail("more members than boreholes sent");
    if (key != next->first) fail("member \"" + key + "\" where \"" + next->first + "\" was expected");
    const auto& want = next->second;
    if (!r.begin_object()) fail("the value of \"" + key + "\" is not an object");
    int seen = 0;
    while (r.next_member(field)) {
      ++seen;
      if (field == "id" || field == "srs") {
        std::string v;
        if (!r.read_string(v) || v != (field == "id" ? want.id() : want.srs())) fail(key + ": wrong " + field);
      } else {
        double v = 0;
        const double w = field == "northing"    ? want.northing()
                         : field == "easting"   ? want.easting()
                         : field == "elevation" ? want.elevation()
                         : field == "total_length" ? want.total_length()
                                                   : NAN;
        if (std::isnan(w)) fail(key + ": unexpected field " + field);
        if (!r.read_number(v) || v != w) fail(key + ": wrong " + field);
      }
    }
    if (seen != 6) fail(key + ": " + std::to_string(seen) + " fields instead of 6");
    ++next;
  }
  if (!r.finish()) fail("not valid JSON: " + std::string(r.error()));
  if (next != expected.end()) fail("fewer members than boreholes sent");
}

// A child's peak RSS starts at the peak of the process that started it, so
// the driver itself stays small: the check, which holds a whole result and the
// data sent, runs in a child process of its own.
void check_in_child(const std::string& file, const Server& server, const std::string& who) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw Failure("fork failed");
  if (pid == 0) {
    try {
      check_result(zud::testing::file_content(file).value_or(""), server, who);
      std::_Exit(0);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "stream_bench: %s\n", e.what());
      std::_Exit(1);
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw Failure("the result of " + who + " is not what was sent");
}

long own_peak_rss_kib() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}
std::string ratio(double ours, double theirs) { return theirs > 0 ? fixed(ours / theirs, 2) + "x" : "-"; }

std::string group_digits(std::uint64_t n) {
  std::string s = std::to_string(n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), ",");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  std::vector<std::string> counts = {"20000", "200000"};
  std::vector<std::string> modes = {"flush", "batch"};
  std::vector<std::string> keys = {"distinct", "one"};
  std::vector<std::string> client_names = {"grpc", "capi", "php"};
  std::string php = "php";
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s needs a value\n", flag.c_str());
      return 2;
    }
    const std::string value = argv[++i];
    if (flag == "--rounds") rounds = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--counts") counts = split(value);
    else if (flag == "--modes") modes = split(value);
    else if (flag == "--keys") keys = split(value);
    else if (flag == "--clients") client_names = split(value);
    else if (flag == "--php") php = value;
    else {
      std::fprintf(stderr,
                   "usage: stream_bench [--rounds R] [--counts N,N..] [--modes flush,batch] "
                   "[--keys distinct,one] [--clients grpc,capi,php] [--php PHP]\n");
      return 2;
    }
  }

  const std::string dir = make_scratch_dir("zud-stream-bench");
  if (dir.empty()) return 1;
  std::vector<Server> servers;
  int rc = 0;
  try {
    // A CA and a server certificate for localhost and 127.0.0.1 signed by it.
    run_checked({"bash", ZUD_BENCH_MAKE_CERTS, dir});
    const std::string ca = dir + "/ca.pem", cert = dir + "/server.pem", key = dir + "/server.key";

    std::vector<Client> clients;
    for (const auto& name : client_names) {
      if (name == "grpc") clients.push_back({name, "gRPC C++ stub + protobuf JSON", {ZUD_BENCH_CLIENT_GRPC}});
      else if (name == "capi") clients.push_back({name, "ours: C API", {ZUD_BENCH_CLIENT_CAPI}});
      else if (name == "php" && std::string_view(ZUD_BENCH_PHP_MODULE).empty())
        throw Failure("the PHP module was not built (-DZUD_PHP=OFF)");
      else if (name == "php")
        clients.push_back({name, "ours: PHP method", {php, "-d", "extension=" ZUD_BENCH_PHP_MODULE, ZUD_BENCH_PHP_SCRIPT}});
      else throw Failure("unknown client " + name);
    }

    for (const auto& k : keys) {
      if (k != "distinct" && k != "one") throw Failure("unknown keys " + k);
    }
    for (const auto& mode : modes) {
      if (mode != "flush" && mode != "batch") throw Failure("unknown mode " + mode);
      for (const auto& k : keys) {
        for (const auto& count : counts) {
          Server s{mode, k == "one", std::strtoull(count.c_str(), nullptr, 10), {}, {}};
          s.child = spawn(
              {ZUD_BENCH_SERVER, "--cert", cert, "--key", key, "--count", count, "--mode", mode, "--keys", k});
          servers.push_back(std::move(s));
          std::string line;
          char c;
          while (::read(servers.back().child.out, &c, 1) == 1 && c != '\n') line += c;
          if (line.empty()) throw Failure("the server did not start");
          servers.back().port = line;
        }
      }
    }
    auto args = [&](const Client& c, const Server& s, const std::string& out) {
      auto v = c.argv;
      v.insert(v.end(), {"127.0.0.1", s.port, ca});
      if (!out.empty()) v.push_back(out);
      return v;
    };

    // The check run: every client's result against the data sent (also the warm-up).
    std::map<std::pair<std::size_t, std::size_t>, std::string> lengths;
    for (std::size_t si = 0; si < servers.size(); ++si) {
      for (std::size_t ci = 0; ci < clients.size(); ++ci) {
        const std::string out = dir + "/result.json";
        Sample s = measure(args(clients[ci], servers[si], out), servers[si].child.pid);
        check_in_child(out, servers[si], clients[ci].label);
        fs::remove(out);
        lengths[{si, ci}] = s.output;
      }
    }
    std::fprintf(stderr, "checked: every client returned the same %zu result(s) as sent\n", servers.size());

    // Interleaved rounds; the client order turns from round to round.
    std::map<std::pair<std::size_t, std::size_t>, std::vector<Sample>> samples;
    for (int r = 0; r < rounds; ++r) {
      for (std::size_t si = 0; si < servers.size(); ++si) {
        for (std::size_t k = 0; k < clients.size(); ++k) {
          const std::size_t ci = (k + static_cast<std::size_t>(r)) % clients.size();
          Sample s = measure(args(clients[ci], servers[si], ""), servers[si].child.pid);
          if (s.output != lengths[{si, ci}]) throw Failure(clients[ci].label + ": result length changed");
          samples[{si, ci}].push_back(std::move(s));
        }
      }
      std::fprintf(stderr, "round %d of %d done\n", r + 1, rounds);
    }

    std::optional<std::size_t> reference;
    std::size_t ours = 0;  // whose result size is shown: the C API's when it ran
    for (std::size_t ci = 0; ci < clients.size(); ++ci) {
      if (clients[ci].name == "grpc") reference = ci;
      if (clients[ci].name == "capi") ours = ci;
    }

    std::printf("Whole-process stream benchmark: %d interleaved rounds, min / median per client process.\n", rounds);
    std::printf("ratio: ours / gRPC C++ (min / median); ctx sw: voluntary + involuntary context switches (median);\n"
                "server CPU: what the server used while serving that client (median; a client cannot finish\n"
                "before the server has sent everything, so with one busy server thread this bounds the wall time).\n");
    std::printf("Result text (%s):", clients[ours].label.c_str());
    for (std::size_t si = 0; si < servers.size() / modes.size(); ++si)
      std::printf(" N = %s%s: %.1f MiB;", group_digits(servers[si].count).c_str(),
                  servers[si].one_key ? " of one identifier" : "",
                  std::strtod(lengths[{si, ours}].c_str(), nullptr) / (1024.0 * 1024.0));
    std::printf(" the driver's own peak RSS (a floor for every client's): %.1f MiB.\n\n",
                static_cast<double>(own_peak_rss_kib()) / 1024.0);
    std::printf("| server writes | identifiers | N | client | wall ms | CPU ms (user+sys) | peak RSS MiB | ctx sw | ctx sw / msg "
                "| server CPU ms | wall ratio | CPU ratio | RSS ratio |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (std::size_t si = 0; si < servers.size(); ++si) {
      const auto& srv = servers[si];
      auto stat = [&](std::size_t ci, double Sample::*field) {
        std::vector<double> v;
        for (const auto& s : samples[{si, ci}]) v.push_back(s.*field);
        return std::pair{minimum(v), median(v)};
      };
      for (std::size_t ci = 0; ci < clients.size(); ++ci) {
        const auto wall = stat(ci, &Sample::wall_ms), cpu = stat(ci, &Sample::cpu_ms),
                   rss = stat(ci, &Sample::rss_mib), sw = stat(ci, &Sample::switches),
                   server_cpu = stat(ci, &Sample::server_cpu_ms);
        std::string ratios = "| | | ";
        if (reference && *reference != ci) {
          const auto ref_wall = stat(*reference, &Sample::wall_ms), ref_cpu = stat(*reference, &Sample::cpu_ms),
                     ref_rss = stat(*reference, &Sample::rss_mib);
          ratios = "| " + ratio(wall.first, ref_wall.first) + " / " + ratio(wall.second, ref_wall.second) + " | " +
                   ratio(cpu.first, ref_cpu.first) + " / " + ratio(cpu.second, ref_cpu.second) + " | " +
                   ratio(rss.first, ref_rss.first) + " / " + ratio(rss.second, ref_rss.second) + " ";
        }
        std::printf("| %s | %s | %s | %s | %s / %s | %s / %s | %s / %s | %s | %s | %s %s|\n",
                    srv.mode == "flush" ? "each message flushed" : "batched (buffer hint)",
                    srv.one_key ? "all one" : "distinct",
                    group_digits(srv.count).c_str(), clients[ci].label.c_str(), fixed(wall.first, 0).c_str(),
                    fixed(wall.second, 0).c_str(), fixed(cpu.first, 0).c_str(), fixed(cpu.second, 0).c_str(),
                    fixed(rss.first, 1).c_str(), fixed(rss.second, 1).c_str(), fixed(sw.second, 0).c_str(),
                    srv.count ? fixed(sw.second / static_cast<double>(srv.count), 3).c_str() : "-",
                    fixed(server_cpu.second, 0).c_str(), ratios.c_str());
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stream_bench: %s\n", e.what());
    rc = 1;
  }
  for (auto& s : servers) {
    ::close(s.child.in);  // the server exits when its stdin closes
    ::close(s.child.out);
    ::waitpid(s.child.pid, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}
