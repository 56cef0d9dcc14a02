// The HTTP/2 connection without a transport: a reader's wake-ups and the
// pacing of the read loop.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "http2_connection.hpp"
#include "stream_state.hpp"
#include "support/http2_connection_peer.hpp"
#include "support/http2_frames.hpp"
#include "zar_ovadevi_zizezi/channel.hpp"
#include "zar_ovadevi_zizezi/grpc.hpp"

namespace net = zar_ovadevi_zizezi;
namespace asio = boost::asio;
using namespace std::chrono_literals;
using zud::testing::h2_frame;
using zud::testing::h2_header_block;

namespace {

constexpr const char* kStreamPath = "/zud_adevoded.BoreholeService/ListBoreholes";

// A reader waiting for body bytes gets a read that brings a few of them
// though nothing else comes and the stream stays open; a failure of the
// connection wakes it too.
TEST(ReaderWakeUps, SmallReadsReachAWaitingReaderWithNothingElseComing) {
  using Peer = net::detail::Http2ConnectionTestPeer;
  constexpr std::uint8_t kEndHeaders = 4;
  for (const bool fail_after : {false, true}) {
    SCOPED_TRACE(fail_after ? "then the connection fails" : "then nothing");
    asio::io_context context;
    auto connection = Peer::make(context);
    Peer::take_output(*connection);                  // our preface and settings
    Peer::read(*connection, h2_frame(4, 0, 0, ""));  // the server's SETTINGS: the connection opens
    auto state = std::make_shared<net::detail::StreamState>(
        context.get_executor(), net::HttpRequest{kStreamPath, {}, net::frame_message({})});
    connection->submit(state);
    net::ResponseStream stream(state);
    std::optional<net::BodyEvent> got;
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
          (void)co_await stream.head();
          got = co_await stream.next();
        },
        asio::detached);
    context.poll();  // the request is submitted; the reader waits for the head
    Peer::take_output(*connection);
    Peer::read(*connection, h2_frame(1, kEndHeaders, 1, h2_header_block({{":status", "200"}})));
    context.poll();  // the reader took the head and waits for body bytes
    ASSERT_FALSE(got);
    Peer::read(*connection, h2_frame(0, 0, 1, "abc"));
    if (fail_after) connection->close();
    for (int i = 0; i < 60000 && !got; ++i) context.run_one_for(10ms);
    ASSERT_TRUE(got);
    if (!fail_after) {
      ASSERT_TRUE(std::holds_alternative<net::body_event::Data>(*got));
      EXPECT_EQ(std::get<net::body_event::Data>(*got).bytes, "abc");
    }
    connection->close();
    context.poll();
  }
}

// The wait between reads: none for large reads, for calls still waiting for
// their first body bytes, or for young streams; a share of the youngest
// stream's age otherwise, capped.
TEST(ReadPacing, WaitsOnlyBetweenSmallReadsOfStreamsThatHaveBeenReceivingForAWhile) {
  using net::detail::read_pace;
  using std::chrono::microseconds;
  struct Case {
    const char* name;
    std::size_t last_read;
    std::optional<std::chrono::steady_clock::duration> youngest;
    microseconds pace;
  };
  const std::vector<Case> cases = {
      {"nothing read", 0, 1s, microseconds{0}},
      {"a call waits for its first body bytes", 300, std::nullopt, microseconds{0}},
      {"a stream receiving for 0.5 ms", 300, 500us, microseconds{0}},
      {"a stream receiving for 10 ms", 300, 10ms, microseconds{500}},
      {"a stream receiving for a second", 300, 1s, net::detail::kPaceMax},
      {"a read just under the bulk size", net::detail::kPaceBulk - 1, 1s, net::detail::kPaceMax},
      {"a bulk read", net::detail::kPaceBulk, 1s, microseconds{0}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_pace(c.last_read, c.youngest), c.pace) << c.name;
}

}  // namespace
