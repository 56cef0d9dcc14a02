// Plays the server of one HTTP/2 connection without a transport, for tests and
// the call fuzzer: the caller hands the connection the server's bytes as its
// read loop would have read them and takes what it would have written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/io_context.hpp>

#include "http2_connection.hpp"

namespace zar_ovadevi_zizezi::detail {

class Http2ConnectionTestPeer {
 public:
  // No transport is opened, and nothing is ever written to one.
  static std::shared_ptr<Http2Connection> make(asio::io_context& context) {
    auto connection = std::make_shared<Http2Connection>(
        context, std::make_unique<Transport>(std::in_place_type<tcp::socket>, context), "https", "peer.test:443");
    connection->writing_ = true;  // the output is taken by take_output, never by the write loop
    return connection;
  }
  // Takes (and drops) what the session would write now, then closes the
  // connection if it has nothing left to do, as the write loop does.
  static void take_output(Http2Connection& c) {
    std::string out;
    while (!c.closed() && c.fill_output(out) && !out.empty()) out.clear();
    if (!c.closed()) c.finish_if_done();
  }
  // One read of the read loop that took in `bytes`.
  static void read(Http2Connection& c, std::string_view bytes) {
    if (c.closed()) return;
    if (!bytes.empty()) c.receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    c.wake_consumers();
  }
  static void peer_closed(Http2Connection& c) { c.fail("connection closed by peer"); }
};

}  // namespace zar_ovadevi_zizezi::detail
