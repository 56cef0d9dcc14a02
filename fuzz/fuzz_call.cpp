// A whole call fed with server bytes, in process and without sockets: the
// input describes what the server sends (HTTP/2 frames, header blocks, gRPC
// messages, and where reads end); the bytes go into one HTTP/2 connection,
// and the call above it runs as the C API runs it: gRPC framing, the decoder,
// the operation's collector, then the JSON writer for its value or error.
//
// Input:
//   byte 0    operation (modulo the table below); bit 0x80: the server's
//             first SETTINGS is left to the input instead of sent first
//   records   each starts with a tag byte; tag % 4 selects:
//     0 HEADERS  flags, stream, count, count x (name index, value length,
//                value): one header block, HPACK-encoded; tag bit 0x10 splits
//                it into HEADERS + CONTINUATION (else END_HEADERS is set)
//     1 MESSAGE  flags, stream, compressed flag, length (2 bytes), message:
//                one DATA frame holding one length-prefixed gRPC message
//     2 FRAME    type, flags, stream, length (2 bytes), payload: any frame
//     3 READ     keep: hands the server bytes so far, but the last `keep`,
//                to the connection as one read, then lets the call run
// A field cut short by the end of the input takes what is left. When the
// input ends, the rest goes in one read and the server closes the
// connection: the call must have ended then, or the target aborts.
//
// The exports write into a scratch directory each. Before an export's input
// the directory holds an earlier archive under the final name; afterwards
// that archive must be untouched when the call failed, or replaced by exactly
// the data pieces its stream delivered when the call ended OK, with no other
// file left. Which of the two, and the pieces, a reference run of the same
// input finds first, reading the stream without the export routine.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <nghttp2/nghttp2.h>

#include "http2_connection.hpp"
#include "lib/operation.hpp"
#include "message_prefix.hpp"
#include "operations/operations.hpp"
#include "stream_state.hpp"
#include "support/files.hpp"
#include "support/http2_connection_peer.hpp"
#include "support/http2_frames.hpp"
#include "zud_adevoded_api.h"


namespace {

namespace net = zar_ovadevi_zizezi;
namespace asio = boost::asio;
using net::detail::Http2Connection;
using Peer = net::detail::Http2ConnectionTestPeer;
using zud::testing::append_h2_frame;
using namespace zud;

// The channel service over the one connection, as the channel hands out
// streams: every call is a new stream of the connection.
class FuzzChannel final : public net::ChannelService {
 public:
  FuzzChannel(std::shared_ptr<Http2Connection> connection, asio::any_io_executor executor)
      : connection_(std::move(connection)), executor_(std::move(executor)) {}
  asio::awaitable<std::optional<net::Report>> poll_ready() override {
    if (connection_->usable()) co_return std::nullopt;
    co_return net::Report("transport error");
  }
  net::ResponseStream call(net::HttpRequest request) override {
    auto state = std::make_shared<net::detail::StreamState>(executor_, std::move(request));
    connection_->submit(state);
    return net::ResponseStream(std::move(state));
  }
  std::unique_ptr<net::ChannelService> clone_box() const override { return std::make_unique<FuzzChannel>(*this); }

 private:
  std::shared_ptr<Http2Connection> connection_;
  asio::any_io_executor executor_;
};

using Start = asio::awaitable<void> (*)(client::BoreholeClient&, bool&);

// The scratch directories of the exports, under one directory made for the
// process and removed when it exits (the path is never destroyed, so that it
// is still there then).
const std::filesystem::path& scratch_root() {
  static const std::filesystem::path* const root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_call.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("fuzz_call: mkdtemp");
      std::abort();
    }
    return new std::filesystem::path(pattern);
  }();
  static const bool removed_at_exit = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(*root, ignored);
  }) == 0;
  (void)removed_at_exit;
  return *root;
}

// One export's directory: prepared before the input, checked after it.
template <class Export>
class ExportScratch {
 public:
  static const std::filesystem::path& directory() {
    static const std::filesystem::path dir = [] {
      auto path = scratch_root() / Export::Method::name;
      std::filesystem::create_directory(path);
      return path;
    }();
    return dir;
  }

  static void prepare() {
    for (const auto& entry : std::filesystem::directory_iterator(directory())) std::filesystem::remove_all(entry);
    std::ofstream(final_path(), std::ios::binary) << kEarlier;
    ended_ok_ = false;
    pieces_.clear();
  }

  // The reference run: the stream's messages decoded one by one, their data
  // members gathered; no fast path, no file.
  static asio::awaitable<void> reference(client::BoreholeClient& client, bool& done) {
    using Method = typename Export::Method;
    using Response = typename Method::Response;
    auto started = co_await client.start_server_streaming<Method>(typename Method::Request{});
    if (auto* stream = std::get_if<client::ServerStream<Method>>(&started)) {
      for (;;) {
        auto item = co_await stream->next();
        auto* message = std::get_if<std::optional<Response>>(&item);
        if (message == nullptr) break;
        if (!*message) {
          ended_ok_ = true;
          break;
        }
        const auto& chunk = (*message)->chunk;
        if (chunk && chunk->index() == Response::kData) pieces_ += std::get<Response::kData>(*chunk);
      }
    }
    done = true;
  }

  static void check() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory())) {
      names.push_back(entry.path().filename().string());
    }
    const std::string content = zud::testing::file_content(final_path().string()).value_or("");
    const std::string_view expected = ended_ok_ ? std::string_view(pieces_) : kEarlier;
    if (names.size() == 1 && names[0] == Export::file_name && content == expected) return;
    std::fprintf(stderr, "fuzz_call: %s left in %s, the call having %s:\n", Export::file_name.data(),
                 directory().c_str(), ended_ok_ ? "ended OK" : "failed");
    for (const auto& name : names) std::fprintf(stderr, "  %s\n", name.c_str());
    std::fprintf(stderr, "  %zu bytes where %zu were expected\n", content.size(), expected.size());
    std::abort();
  }

 private:
  static std::filesystem::path final_path() { return directory() / Export::file_name; }

  static constexpr std::string_view kEarlier = "an earlier archive";
  static inline bool ended_ok_ = false;
  static inline std::string pieces_;
};

struct ExportChecks {
  void (*prepare)();
  Start reference;
  void (*check)();
};
template <class Export>
constexpr ExportChecks kExportChecks{&ExportScratch<Export>::prepare, &ExportScratch<Export>::reference,
                                     &ExportScratch<Export>::check};

template <class Op>
struct ExportOf {};
template <class Export, class Record>
struct ExportOf<api::ops::export_operation<Export, Record>> {
  using type = Export;
};

// The operation's call with the empty request; an export's names its
// scratch directory.
template <class Op>
auto run_call(client::BoreholeClient& client) {
  if constexpr (requires { typename ExportOf<Op>::type; }) {
    typename Op::Request request;
    request.write_to_directory = ExportScratch<typename ExportOf<Op>::type>::directory().string();
    return api::detail::run_client_call<Op>(client, std::move(request));
  } else {
    return api::detail::run_client_call<Op>(client);
  }
}

// The operation's call, then its value or its error written as the C API
// returns them.
// FUZZ_CALL_SHOW=1 prints it (to check what a seed reaches).
template <class Op>
asio::awaitable<void> run_operation(client::BoreholeClient& client, bool& done) {
  static const bool show = std::getenv("FUZZ_CALL_SHOW") != nullptr;
  auto outcome = co_await run_call<Op>(client);
  if (auto* error = std::get_if<client::Error>(&outcome)) {
    const std::string text = api::error_json(*error);
    if (show) std::fprintf(stderr, "error: %s\n", text.c_str());
  } else {
    auto text = api::encode_json_result(std::get<0>(outcome), Op::write);
    if (auto* written = std::get_if<char*>(&text)) {
      if (show) std::fprintf(stderr, "value: %s\n", *written);
      api_free_string(*written);
    } else if (show) {
      std::fprintf(stderr, "error: %s\n", api::error_json(std::get<client::Error>(text)).c_str());
    }
  }
  done = true;
}

struct Operation {
  Start start;
  const ExportChecks* exports = nullptr;
};
// Streaming with a keyed collector, unary ones, a chunk merge, converting and
// list collectors, and the exports, which write files.
constexpr Operation kOperations[] = {
    {&run_operation<api::ops::list_boreholes>},
    {&run_operation<api::ops::get_borehole_count>},
    {&run_operation<api::ops::list_boreholes_on_line_string>},
    {&run_operation<api::ops::get_borehole_metadata>},
    {&run_operation<api::ops::list_supported_languages>},
    {&run_operation<api::ops::list_boreholes_with_layers>},
    {&run_operation<api::ops::get_log_values_for_boreholes>},
    {&run_operation<api::ops::list_logs_for_boreholes>},
    {&run_operation<api::ops::export_las>, &kExportChecks<client::LasExport>},
    {&run_operation<api::ops::export_csv>, &kExportChecks<client::CsvExport>},
    {&run_operation<api::ops::export_all>, &kExportChecks<client::AllExport>},
};

constexpr std::string_view kHeaderNames[] = {
    ":status",      "content-type", "grpc-status", "grpc-message", "grpc-encoding", "grpc-status-details-bin",
    "x-fuzz",       "Upper-Case",   ":path",       "",
};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return offset_ == size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[offset_++]; }
  std::size_t u16() {
    const std::size_t high = byte();
    return (high << 8) | byte();
  }
  std::string_view bytes(std::size_t n) {
    n = std::min(n, size_ - offset_);
    std::string_view out(reinterpret_cast<const char*>(data_ + offset_), n);
    offset_ += n;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

class Server {
 public:
  Server() { nghttp2_hd_deflate_new(&deflater_, 4096); }
  ~Server() { nghttp2_hd_deflate_del(deflater_); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::string pending;  // bytes the server has sent that the client has not read yet

  void headers(Input& in, bool split) {
    const std::uint8_t flags = in.byte();
    const std::uint8_t stream = in.byte();
    const std::size_t count = in.byte() % 16;
    std::vector<std::string> texts;
    texts.reserve(2 * count);
    for (std::size_t i = 0; i < count && !in.empty(); ++i) {
      texts.emplace_back(kHeaderNames[in.byte() % std::size(kHeaderNames)]);
      texts.emplace_back(in.bytes(in.byte()));
    }
    std::vector<nghttp2_nv> nva;
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
      nva.push_back(nghttp2_nv{reinterpret_cast<std::uint8_t*>(texts[i].data()),
                               reinterpret_cast<std::uint8_t*>(texts[i + 1].data()), texts[i].size(),
                               texts[i + 1].size(), NGHTTP2_NV_FLAG_NONE});
    }
    std::string block(nghttp2_hd_deflate_bound(deflater_, nva.data(), nva.size()), '\0');
    const ssize_t n = nghttp2_hd_deflate_hd(deflater_, reinterpret_cast<std::uint8_t*>(block.data()), block.size(),
                                            nva.data(), nva.size());
    block.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    if (!split) {
      append_h2_frame(pending, NGHTTP2_HEADERS, flags | NGHTTP2_FLAG_END_HEADERS, stream, block);
      return;
    }
    const std::size_t half = block.size() / 2;
    append_h2_frame(pending, NGHTTP2_HEADERS, flags & ~NGHTTP2_FLAG_END_HEADERS, stream,
                 std::string_view(block).substr(0, half));
    append_h2_frame(pending, NGHTTP2_CONTINUATION, NGHTTP2_FLAG_END_HEADERS, stream,
                 std::string_view(block).substr(half));
  }

  void message(Input& in) {
    const std::uint8_t flags = in.byte();
    const std::uint8_t stream = in.byte();
    const std::uint8_t compressed = in.byte();
    const std::string_view body = in.bytes(in.u16());
    std::string payload;
    net::detail::append_message_prefix(
        payload, {.compressed = compressed, .length = static_cast<std::uint32_t>(body.size())});
    payload.append(body);
    append_h2_frame(pending, NGHTTP2_DATA, flags, stream, payload);
  }

  void frame(Input& in) {
    const std::uint8_t type = in.byte();
    const std::uint8_t flags = in.byte();
    const std::uint8_t stream = in.byte();
    append_h2_frame(pending, type, flags, stream, in.bytes(in.u16()));
  }

 private:
  nghttp2_hd_deflater* deflater_ = nullptr;
};

// Bounds every wait for the call: a call that needs more rounds than this to
// settle is taken as spinning.
constexpr int kRoundLimit = 100000;

// Runs what is ready (the call, the connection's posted steps) and takes the
// connection's output, until nothing is left to run.
void settle(asio::io_context& context, Http2Connection& connection) {
  for (int round = 0;; ++round) {
    if (round == kRoundLimit) {
      std::fprintf(stderr, "fuzz_call: the call keeps running without input\n");
      std::abort();
    }
    context.restart();
    const std::size_t ran = context.poll();
    Peer::take_output(connection);
    if (ran == 0) return;
  }
}

// One run of the whole input with `start` as the call.
void run_input(const std::uint8_t* data, std::size_t size, Start start) {
  Input in(data, size);
  const std::uint8_t setup = in.byte();

  asio::io_context context(1);
  auto connection = Peer::make(context);
  Peer::take_output(*connection);  // the client's preface and settings
  Server server;
  if ((setup & 0x80) == 0) append_h2_frame(server.pending, NGHTTP2_SETTINGS, 0, 0, {});

  std::optional<client::BoreholeClient> client;
  bool started = false;
  bool done = false;
  auto deliver = [&](std::size_t keep) {
    const std::size_t n = server.pending.size() - std::min(keep, server.pending.size());
    Peer::read(*connection, std::string_view(server.pending).substr(0, n));
    server.pending.erase(0, n);
    settle(context, *connection);
    // The call starts once the connection is open, as a client is created
    // only after the server's first SETTINGS.
    if (!started && connection->phase() != Http2Connection::Phase::starting) {
      started = true;
      if (connection->usable()) {
        client.emplace(std::make_unique<FuzzChannel>(connection, context.get_executor()));
        asio::co_spawn(context, start(*client, done), asio::detached);
        settle(context, *connection);
      }
    }
  };
  if ((setup & 0x80) == 0) deliver(0);

  while (!in.empty()) {
    const std::uint8_t tag = in.byte();
    switch (tag % 4) {
      case 0: server.headers(in, (tag & 0x10) != 0); break;
      case 1: server.message(in); break;
      case 2: server.frame(in); break;
      default: deliver(in.byte()); break;
    }
  }
  deliver(0);
  Peer::peer_closed(*connection);
  settle(context, *connection);
  if (client && !done) {
    std::fprintf(stderr, "fuzz_call: the call did not end after the server closed the connection\n");
    std::abort();
  }
  // What the call left posted runs before everything is released.
  client.reset();
  settle(context, *connection);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Operation& operation = kOperations[(data[0] & 0x7F) % std::size(kOperations)];
  if (operation.exports != nullptr) {
    operation.exports->prepare();
    run_input(data, size, operation.exports->reference);
  }
  run_input(data, size, operation.start);
  if (operation.exports != nullptr) operation.exports->check();
  return 0;
}
