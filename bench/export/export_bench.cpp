// Export benchmark: the local test service (borehole-test-service, TLS)
// streams an ExportLas archive of SIZE MiB in pieces of PIECE KiB, and each
// client, a process of its own, writes it into a directory: our C API
// (api_export_las) and, for reference, the gRPC C++ stub appending the pieces
// to an ofstream. Each client reports its wall time and its resident memory
// just before the call and at its peak during the call; every archive is
// checked byte for byte. Our client's peak must stay below 64 MiB above its
// baseline, whatever the archive's size; the exit code is 1 when it does not.
//   export_bench [--size-mib 256] [--piece-kib 1024] [--rounds 3] [--clients capi,grpc] [--dir DIR]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver.hpp"
#include "zud/text/base64.hpp"

// The driver's own environment, passed unchanged to the spawned test service.
extern char** environ;

namespace {

using namespace zud::bench;

namespace fs = std::filesystem;

// Limit on peak minus baseline resident size for our client only. The gRPC client's growth is
// printed but never judged.
constexpr double kGrowthLimitMib = 64.0;

// The ExportLas message carrying `piece` as its data (chunk member 3).
std::string data_message(const std::string& piece) {
  // A tag byte comes first, then the piece length as a base-128 varint with the low 7 bits first
  // and the high bit marking continuation. For a 1 MiB piece (1048576) the length bytes are 0x80,
  // 0x80, 0x40.
  std::string out = "\x1a";
  for (std::size_t n = piece.size(); ; n >>= 7) {
    if (n < 0x80) {
      out += static_cast<char>(n);
      break;
    }
    out += static_cast<char>((n & 0x7f) | 0x80);
  }
  return out + piece;
}

// Runs a shell command and returns its standard output; fails unless it succeeds.
std::string run(const std::string& command) {
  // The command runs through the shell. pclose returns the command's exit status, so a non-zero
  // exit or a killed command throws.
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) throw Failure("cannot run " + command);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  if (::pclose(p) != 0) throw Failure("failed: " + command);
  return out;
}

// The archive is `count` copies of `piece`, nothing else.
void check_archive(const std::string& path, const std::string& piece, std::size_t count) {
  // A missing or short file makes the first failing read throw with that piece's index. The
  // trailing peek catches any extra bytes.
  std::ifstream in(path, std::ios::binary);
  std::string got(piece.size(), '\0');
  for (std::size_t i = 0; i < count; ++i) {
    if (!in.read(got.data(), static_cast<std::streamsize>(got.size())) || got != piece)
      throw Failure(path + ": piece " + std::to_string(i) + " differs from what was sent");
  }
  if (in.peek() != std::char_traits<char>::eof()) throw Failure(path + ": more bytes than were sent");
}

struct Sample {
  // Wall time in milliseconds, and resident sizes converted from the clients' KiB to MiB.
  double wall_ms = 0, baseline_mib = 0, peak_mib = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t size_mib = 256, piece_kib = 1024;
  int rounds = 3;
  std::vector<std::string> clients = {"capi", "grpc"};
  std::string out_dir;
  // Arguments are read in flag/value pairs. An unknown flag sets argc to -1, which ends the loop
  // and forces the usage message.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--size-mib") size_mib = std::strtoull(value.c_str(), nullptr, 10);
    else if (flag == "--piece-kib") piece_kib = std::strtoull(value.c_str(), nullptr, 10);
    else if (flag == "--rounds") rounds = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--clients") clients = split(value);
    else if (flag == "--dir") out_dir = value;
    else argc = -1;
  }
  // An even argc means a flag was left without its value. The piece bound allows at most 4095 KiB
  // (4095 × 1024 = 4193280 ≤ 4194296, while 4096 KiB is not), so piece plus tag and length bytes
  // stay below 4 MiB.
  if (argc < 0 || argc % 2 == 0 || piece_kib == 0 || piece_kib * 1024 > 4 * 1024 * 1024 - 8 || size_mib == 0) {
    std::fprintf(stderr, "usage: export_bench [--size-mib 256] [--piece-kib 1..4095] [--rounds 3] "
                         "[--clients capi,grpc] [--dir DIR]\n");
    return 2;
  }

  const std::string dir = make_scratch_dir("zud-export-bench");
  if (dir.empty()) return 1;
  // The default output directory lies inside the scratch directory and is removed with it at the
  // end; a --dir given by the user is kept, minus the archive.
  if (out_dir.empty()) out_dir = dir + "/out";
  pid_t service = -1;
  int rc = 0;
  try {
    fs::create_directories(out_dir);
    // The script's stderr is merged into the captured output, so it stays silent unless it fails.
    // The certificate and key files used below are read from dir.
    run("bash " ZUD_BENCH_MAKE_CERTS " " + dir + " 2>&1");

    std::string piece(piece_kib * 1024, '\0');
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    // Rounded up to whole pieces: 256 MiB in 1000 KiB pieces gives 263 pieces, so archive_mib
    // (about 256.84) can exceed the requested size.
    const std::size_t count = (size_mib * 1024 * 1024 + piece.size() - 1) / piece.size();
    const double archive_mib = static_cast<double>(count * piece.size()) / (1024.0 * 1024.0);
    {
      std::ofstream scenario(dir + "/scenario.json");
      // The stream is one metadata message, the data message repeated count times, and one
      // missing_las_export message. The data message is sent as base64 of its raw bytes.
      scenario << R"({"methods": [{"method": "ExportLas", "messages": [)"
               << R"({"json": {"metadata": {"borehole_id": "bench", "path_in_zip": "bench.las"}}},)"
               << R"({"raw": ")" << zud::text::base64_encode(data_message(piece)) << R"(", "repeat": )" << count
               << "},"
               << R"({"json": {"missing_las_export": {"borehole_id": "bench", "log": "RES"}}}]}]})";
    }

    const std::string port_file = dir + "/port";
    const std::string service_log = dir + "/service.log";
    std::vector<std::string> args = {ZUD_BENCH_TEST_SERVICE, "--scenario", dir + "/scenario.json", "--cert",
                                     dir + "/server.pem",    "--key",      dir + "/server.key",     "--port-file",
                                     port_file};
    std::vector<char*> argv_c;
    for (auto& a : args) argv_c.push_back(a.data());
    argv_c.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The service's stdout is discarded and its stderr goes to service.log inside the scratch
    // directory.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, service_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn returns an error number rather than setting errno. argv_c[0] is used as a path,
    // with no PATH search.
    const int spawned = ::posix_spawn(&service, argv_c[0], &actions, nullptr, argv_c.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw Failure("cannot start the test service");
    std::string port;
    // The port file is reopened on each try, so a file that does not exist yet simply leaves port
    // empty until the next 100 ms poll.
    for (int i = 0; i < 600 && port.empty(); ++i) {  // up to a minute: the scenario holds the whole archive
      std::ifstream in(port_file);
      std::getline(in, port);
      if (port.empty()) ::usleep(100 * 1000);
    }
    if (port.empty()) throw Failure("the test service did not start");

    std::map<std::string, std::string> programs = {{"capi", ZUD_BENCH_CLIENT_CAPI}, {"grpc", ZUD_BENCH_CLIENT_GRPC}};
    std::map<std::string, std::string> labels = {{"capi", "ours: C API api_export_las"},
                                                 {"grpc", "gRPC C++ stub + ofstream"}};
    // All client names are checked before any client runs, so a typo fails fast instead of after
    // earlier rounds.
    for (const auto& c : clients)
      if (!programs.count(c)) throw Failure("unknown client " + c);

    std::map<std::string, std::vector<Sample>> samples;
    const std::string archive = out_dir + "/borehole-las-export.zip";
    for (int r = 0; r < rounds; ++r) {
      for (std::size_t k = 0; k < clients.size(); ++k) {
        // The starting client rotates each round. With capi,grpc, round 0 runs capi then grpc and
        // round 1 runs grpc then capi, while each client still runs once per round.
        const std::string& c = clients[(k + static_cast<std::size_t>(r)) % clients.size()];
        // Removed first so check_archive can never pass on a file left by the previous client.
        fs::remove(archive);
        std::istringstream line(run(programs[c] + " 127.0.0.1 " + port + " " + dir + "/ca.pem " + out_dir));
        Sample s;
        long baseline = 0, peak = 0;
        if (!(line >> s.wall_ms >> baseline >> peak)) throw Failure(c + ": no figures");
        s.baseline_mib = static_cast<double>(baseline) / 1024.0;
        s.peak_mib = static_cast<double>(peak) / 1024.0;
        // Checked after every run, so one bad archive ends the whole benchmark with exit code 1.
        check_archive(archive, piece, count);
        samples[c].push_back(s);
      }
      std::fprintf(stderr, "round %d of %d done\n", r + 1, rounds);
    }
    fs::remove(archive);

    std::printf("Export benchmark: an archive of %.0f MiB in %zu pieces of %zu KiB from the local test service (TLS), "
                "%d rounds; every archive checked byte for byte.\n",
                archive_mib, count, piece_kib, rounds);
    std::printf("Memory: resident size of the client process just before the call (baseline) and its peak during "
                "the call.\n\n");
    std::printf("| client | wall ms (min / median) | MiB/s (best / median) | baseline MiB | peak MiB (max) "
                "| peak - baseline MiB (max) |\n|---|---|---|---|---|---|\n");
    for (const auto& c : clients) {
      std::vector<double> wall, growth, peak, baseline;
      for (const auto& s : samples[c]) {
        wall.push_back(s.wall_ms);
        growth.push_back(s.peak_mib - s.baseline_mib);
        peak.push_back(s.peak_mib);
        baseline.push_back(s.baseline_mib);
      }
      // Throughput is archive MiB over seconds: 256 MiB in a best time of 512 ms gives 500 MiB/s.
      const double best = *std::min_element(wall.begin(), wall.end());
      const double max_growth = *std::max_element(growth.begin(), growth.end());
      std::printf("| %s | %.0f / %.0f | %.0f / %.0f | %.1f | %.1f | %.1f |\n", labels[c].c_str(), best, median(wall),
                  archive_mib / (best / 1e3), archive_mib / (median(wall) / 1e3), median(baseline),
                  *std::max_element(peak.begin(), peak.end()), max_growth);
      // Exceeding the limit only sets the exit code. The rest of the table is still printed.
      if (c == "capi") {
        const bool within = max_growth < kGrowthLimitMib;
        if (!within) rc = 1;
        std::fprintf(stderr, "ours: peak %.1f MiB above the baseline, %s the limit of %.0f MiB\n", max_growth,
                     within ? "below" : "NOT below", kGrowthLimitMib);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "export_bench: %s\n", e.what());
    rc = 1;
  }
  // service stays -1 unless posix_spawn filled it in. The waitpid call reaps the terminated
  // process.
  if (service > 0) {
    ::kill(service, SIGTERM);
    ::waitpid(service, nullptr, 0);
  }
  std::error_code ec;
  // Errors are collected into ec and ignored, so cleanup never throws past main.
  fs::remove_all(dir, ec);
  return rc;
}
