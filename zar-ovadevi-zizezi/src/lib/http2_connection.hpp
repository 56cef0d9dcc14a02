// One HTTP/2 client connection driven by nghttp2 on the runtime. All session
// work runs on the connection's strand: the read loop, the write loop, and
// every request submitted from other threads (posted to the strand).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <nghttp2/nghttp2.h>

#include "stream_state.hpp"
#include "zar_ovadevi_zizezi/channel.hpp"

namespace zar_ovadevi_zizezi::detail {

using tcp = asio::ip::tcp;
using Transport = std::variant<tcp::socket, asio::ssl::stream<tcp::socket>>;

// Flow-control windows we announce: large enough that a fast stream never
// waits for window updates; bounded so that a slow reader holds at most the
// stream window. The connection window is credited as bytes arrive.
inline constexpr std::int32_t kStreamWindow = 8 * 1024 * 1024;
inline constexpr std::int32_t kConnectionWindow = 32 * 1024 * 1024;
// Read pacing. A server that sends a stream as many small writes makes every
// read take in a message or two, and each read costs system calls and a
// wake-up. Once every open stream has been receiving body bytes for a while
// and reads stay small, the read loop waits a little before it reads again, so
// that one read takes in what arrived meanwhile: at most 1/kPaceShare of the
// shortest such stream's age so far (so the end of a stream is seen at most
// that share later), never more than kPaceMax, and not at all while a call
// still waits for its answer's first bytes or once a read takes in
// kPaceBulk or more (a fast sender is read at once).
inline constexpr std::size_t kPaceBulk = 64 * 1024;
inline constexpr int kPaceShare = 20;
inline constexpr std::chrono::microseconds kPaceMin{50};
inline constexpr std::chrono::microseconds kPaceMax{1000};

// The wait before the read loop's next read, after a read that took in
// `last_read` bytes; `youngest` is the age of the youngest open stream's body
// (the time since its first body bytes came), none while a stream still
// waits for them or when no stream is open.
std::chrono::microseconds read_pace(std::size_t last_read, std::optional<std::chrono::steady_clock::duration> youngest);

class Http2ConnectionTestPeer;

class Http2Connection : public std::enable_shared_from_this<Http2Connection> {
 public:
  // The connection's life, in order; it only moves forward.
  //   starting: preface sent, waiting for the server's first SETTINGS
  //   open:     new streams may be opened
  //   draining: no new streams (GOAWAY received, stream ids used up, or a
  //             protocol error being reported); open streams run to their end
  //   closed:   the transport is closed and every stream has been failed
  enum class Phase : std::uint8_t { starting, open, draining, closed };

  Http2Connection(asio::io_context& context, std::unique_ptr<Transport> transport, std::string scheme,
                  std::string authority);
  ~Http2Connection();
  Http2Connection(const Http2Connection&) = delete;
  Http2Connection& operator=(const Http2Connection&) = delete;

  // Sends the connection preface and our settings and waits for the
  // server's first SETTINGS frame; anything else that ends the starting
  // phase (a protocol error, GOAWAY, the peer closing) fails it at once.
  // Runs before `run`, on the caller's executor.
  asio::awaitable<std::optional<Report>> handshake();
  // Starts the read loop on the strand.
  void run();

  Phase phase() const { return phase_.load(std::memory_order_acquire); }
  // True while new streams can be opened on this connection.
  bool usable() const { return phase() == Phase::open; }

  void submit(std::shared_ptr<StreamState> stream);
  // Credits bytes the consumer has taken to the stream's window.
  void release(std::int32_t stream_id, std::size_t bytes);
  void reset(std::int32_t stream_id);
  void close();

 private:
  // Plays the server in tests that drive the session without a transport.
  friend class Http2ConnectionTestPeer;

  static int on_header(nghttp2_session*, const nghttp2_frame*, const std::uint8_t*, std::size_t, const std::uint8_t*,
                       std::size_t, std::uint8_t, void*);
  static int on_frame_recv(nghttp2_session*, const nghttp2_frame*, void*);
  static int on_data_chunk(nghttp2_session*, std::uint8_t, std::int32_t, const std::uint8_t*, std::size_t, void*);
  static int on_stream_close(nghttp2_session*, std::int32_t, std::uint32_t, void*);
  static int on_error(nghttp2_session*, int, const char*, std::size_t, void*);
  static int on_invalid_frame(nghttp2_session*, const nghttp2_frame*, int, void*);
  static ssize_t read_body(nghttp2_session*, std::int32_t, std::uint8_t*, std::size_t, std::uint32_t*,
                           nghttp2_data_source*, void*);

  asio::awaitable<void> read_loop(std::shared_ptr<Http2Connection> self);
  asio::awaitable<void> write_loop(std::shared_ptr<Http2Connection> self);
  // Feeds received bytes to the session; a protocol error moves the phase on.
  void receive(const std::uint8_t* data, std::size_t size);
  // See read_pace.
  std::optional<std::chrono::steady_clock::duration> youngest_body_age() const;
  // Wakes the consumers that were waiting when bytes arrived for them.
  void wake_consumers();
  // Moves to draining once the session no longer reads.
  void note_session_end();
  // Closes the connection once the session has nothing left to read or write.
  void finish_if_done();
  void do_submit(const std::shared_ptr<StreamState>& stream);
  void flush();
  // The one place the phase changes: moves forward to `next` (never back),
  // records why, and does what entering that phase requires. Closing fails
  // every stream with "connection lost: {why}" and closes the transport.
  void enter(Phase next, std::string why);
  bool closed() const { return phase() == Phase::closed; }
  void fail(std::string text) { enter(Phase::closed, std::move(text)); }
  bool fill_output(std::string& out);

  asio::strand<asio::io_context::executor_type> strand_;
  asio::steady_timer pace_timer_;
  std::unique_ptr<Transport> transport_;
  std::string scheme_;
  std::string authority_;
  nghttp2_session* session_ = nullptr;
  std::unordered_map<std::int32_t, std::shared_ptr<StreamState>> streams_;
  std::size_t received_unconsumed_ = 0;                // DATA bytes of the current read, for the connection window
  std::vector<std::shared_ptr<StreamState>> to_wake_;  // waiting consumers that the current reads gave bytes
  std::atomic<Phase> phase_{Phase::starting};
  std::string phase_reason_;   // why the connection left the open phase (or never reached it)
  std::string protocol_error_; // nghttp2's text for the first connection error it detected
  bool writing_ = false;
};

}  // namespace zar_ovadevi_zizezi::detail
