/*
 * Runs one nghttp2 client session over a plain or TLS socket, with all session work done on
 * strand_. handshake exchanges the opening SETTINGS. run then starts read_loop, which feeds
 * received bytes to nghttp2 and paces itself, and flush keeps at most one write_loop sending what
 * the session queues. Requests, window releases, resets and closing arrive from other code as
 * posts to the strand. nghttp2's callbacks turn frames into head, data, trailers or failure on the
 * StreamState objects held in streams_. The phase only moves forward, and entering closed fails
 * every remaining stream and shuts the socket.
 */
#include "http2_connection.hpp"

#include <array>
#include <cstring>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace zar_ovadevi_zizezi::detail {

namespace {
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kReadBuffer = 64 * 1024;
// Most bytes one wake-up of the read loop takes in before it lets other work run.
constexpr std::size_t kDrainLimit = 1024 * 1024;
// fill_output stops gathering once its output reaches this size, so one write stays near it and
// write_loop comes back for the rest.
constexpr std::size_t kWriteChunk = 256 * 1024;

// Both helpers dispatch over the Transport variant, so the same code serves plain TCP and TLS.
template <class Buffers>
auto async_read_some(Transport& t, const Buffers& buffers) {
  return std::visit([&](auto& s) { return s.async_read_some(buffers, kTuple); }, t);
}
template <class Buffers>
auto async_write_all(Transport& t, const Buffers& buffers) {
  return std::visit([&](auto& s) { return asio::async_write(s, buffers, kTuple); }, t);
}
std::string frame_type_name(std::uint8_t type) {
  static constexpr const char* kNames[] = {"DATA",       "HEADERS", "PRIORITY", "RST_STREAM", "SETTINGS",
                                           "PUSH_PROMISE", "PING",  "GOAWAY",   "WINDOW_UPDATE", "CONTINUATION"};
  // Indexed by frame type numbers 0 to 9. Any other type is shown as its number.
  if (type < std::size(kNames)) return kNames[type];
  return "type " + std::to_string(type);
}
// The TCP socket under either transport, used for byte counts, shutdown and close.
tcp::socket& lowest(Transport& t) {
  if (auto* s = std::get_if<tcp::socket>(&t)) return *s;
  return std::get<asio::ssl::stream<tcp::socket>>(t).next_layer();
}
// Takes decrypted bytes of records TLS has already taken in, without touching
// the socket: 0 when none is whole yet. Whatever TLS has to send meanwhile (a
// key update) stays queued for its next asynchronous operation, which writes
// it in turn with the write loop. An error or the peer's close lands in `ec`.
std::size_t take_buffered(Transport& t, std::uint8_t* out, std::size_t size, boost::system::error_code& ec) {
  auto* tls = std::get_if<asio::ssl::stream<tcp::socket>>(&t);
  if (tls == nullptr) return 0;
  SSL* ssl = tls->native_handle();
  // SSL_pending counts decrypted bytes that are ready, and the BIO count is raw bytes read but not
  // yet decrypted. When both are zero, nothing can be taken without reading the socket.
  if (SSL_pending(ssl) == 0 && BIO_ctrl_pending(SSL_get_rbio(ssl)) == 0) return 0;
  // The error queue is cleared first so that SSL_get_error reports this call and not an older
  // failure.
  ERR_clear_error();
  std::size_t n = 0;
  if (SSL_read_ex(ssl, out, size, &n) == 1) return n;
  switch (SSL_get_error(ssl, 0)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      break;  // the rest of a record is still in the socket
    case SSL_ERROR_ZERO_RETURN:
      ec = asio::error::eof;
      break;
    default: {
      const unsigned long e = ERR_get_error();
      // An error with no queued OpenSSL code becomes connection_aborted, so the caller still sees
      // a failure.
      ec = e != 0 ? boost::system::error_code(static_cast<int>(e), asio::error::get_ssl_category())
                  : boost::system::error_code(asio::error::connection_aborted);
    }
  }
  ERR_clear_error();
  return 0;
}
}  // namespace

// ------------------------------------------------------------- Http2Connection

Http2Connection::Http2Connection(asio::io_context& context, std::unique_ptr<Transport> transport, std::string scheme,
                                 std::string authority)
    : strand_(asio::make_strand(context)),
      pace_timer_(strand_),
      transport_(std::move(transport)),
      scheme_(std::move(scheme)),
      authority_(std::move(authority)) {
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, &Http2Connection::on_header);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Http2Connection::on_frame_recv);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &Http2Connection::on_data_chunk);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &Http2Connection::on_stream_close);
  nghttp2_session_callbacks_set_error_callback2(callbacks, &Http2Connection::on_error);
  nghttp2_session_callbacks_set_on_invalid_frame_recv_callback(callbacks, &Http2Connection::on_invalid_frame);
  nghttp2_option* option = nullptr;
  nghttp2_option_new(&option);
  // Windows are credited as the consumer takes the bytes, so a slow reader
  // holds back its own stream instead of growing memory.
  nghttp2_option_set_no_auto_window_update(option, 1);
  // this becomes the session's user data, which each static callback casts back to the connection.
  // The callbacks and option are read only at creation, so both are freed right after.
  nghttp2_session_client_new2(&session_, callbacks, this, option);
  nghttp2_option_del(option);
  nghttp2_session_callbacks_del(callbacks);

  // Only queued here, and sent by the first fill_output in handshake. Push is turned off, and each
  // stream starts with kStreamWindow of receive window.
  const nghttp2_settings_entry settings[] = {
      {NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
      {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, static_cast<std::uint32_t>(kStreamWindow)},
  };
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
  // Stream id 0 is the connection itself, so this sets the connection-level receive window.
  nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, kConnectionWindow);
}

Http2Connection::~Http2Connection() {
  if (session_ != nullptr) nghttp2_session_del(session_);
}

// Returns false only after a session error has been passed to fail. Otherwise it returns true,
// even when nothing was gathered.
bool Http2Connection::fill_output(std::string& out) {
  for (;;) {
    const std::uint8_t* data = nullptr;
    const ssize_t n = nghttp2_session_mem_send(session_, &data);
    if (n < 0) {
      fail(std::string("HTTP/2 error: ") + nghttp2_strerror(static_cast<int>(n)));
      return false;
    }
    if (n == 0) return true;
    out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
    if (out.size() >= kWriteChunk) return true;
  }
}

asio::awaitable<std::optional<Report>> Http2Connection::handshake() {
  std::array<std::uint8_t, 16 * 1024> buf{};
  std::string out;
  for (;;) {
    // Our preface and settings first; later whatever the session answers
    // (a GOAWAY when the server's start was a protocol error).
    out.clear();
    if (!fill_output(out)) break;
    if (!out.empty()) {
      auto [wec, written] = co_await async_write_all(*transport_, asio::buffer(out));
      (void)written;
      if (wec) {
        fail("write failed: " + wec.message());
        break;
      }
    }
    note_session_end();
    // The phase leaves starting when the server's first SETTINGS arrives in the callback. The
    // write at the top of the next pass sends the session's answer before this check ends the
    // loop.
    if (phase() != Phase::starting) break;
    auto [ec, n] = co_await async_read_some(*transport_, asio::buffer(buf));
    if (ec) {
      fail(ec == asio::error::eof ? "connection closed by peer" : "read failed: " + ec.message());
      break;
    }
    receive(buf.data(), n);
  }
  // Only open counts as success. Draining or closed reports the reason stored for that phase.
  if (phase() != Phase::open) co_return Report("HTTP/2 start failed").with_cause(phase_reason_);
  co_return std::nullopt;
}

void Http2Connection::run() {
  // The read loop and the first flush each hold a shared_ptr, so the connection lives as long as
  // either one runs.
  asio::co_spawn(strand_, read_loop(shared_from_this()), asio::detached);
  asio::post(strand_, [self = shared_from_this()] { self->flush(); });
}

asio::awaitable<void> Http2Connection::read_loop(std::shared_ptr<Http2Connection> self) {
  (void)self;  // keeps the connection alive while the loop runs
  std::vector<std::uint8_t> buf(kReadBuffer);
  for (std::size_t last_read = 0; !closed();) {
    // The pause length comes from the bytes handled on the last wake-up and from the age of the
    // youngest body.
    if (const auto pace = read_pace(last_read, youngest_body_age()); pace.count() > 0) {
      pace_timer_.expires_after(pace);
      co_await pace_timer_.async_wait(kTuple);
      // Closing cancels this timer and closes the socket, so every wait ends and is followed by a
      // closed() check.
      if (closed()) break;
    }
    auto [ec, n] = co_await async_read_some(*transport_, asio::buffer(buf));
    if (closed()) break;
    // Then everything that has arrived meanwhile, before any consumer is
    // woken: a server that sends many small TLS records or frames costs one
    // wake-up of each waiting consumer per batch instead of per record.
    std::size_t filled = ec ? 0 : n;
    std::size_t taken = 0;
    // Drains at most kDrainLimit bytes, counted in full buffers. With the 64 KiB buffer, it stops
    // after 16 full buffers (1 MiB) even if more keeps arriving.
    while (!ec && taken < kDrainLimit) {
      // A full buffer goes to the session before anything more is read into it.
      if (filled == buf.size()) {
        receive(buf.data(), filled);
        taken += filled;
        filled = 0;
        if (closed()) break;
      }
      std::size_t more = take_buffered(*transport_, buf.data() + filled, buf.size() - filled, ec);
      if (more == 0 && !ec) {
        boost::system::error_code ignored;
        // Reads again only when the socket already holds bytes, rather than waiting for new
        // traffic.
        if (lowest(*transport_).available(ignored) == 0) break;
        auto [more_ec, read] = co_await async_read_some(*transport_, asio::buffer(buf.data() + filled, buf.size() - filled));
        if (closed()) break;
        ec = more_ec;
        more = read;
      }
      filled += more;
    }
    // The last partial buffer is fed too. last_read then counts every byte handled on this
    // wake-up, for the next pacing decision.
    if (filled > 0 && !closed()) receive(buf.data(), filled);
    last_read = taken + filled;
    // Consumers are woken once per batch, and before an error ends the loop, so they still see the
    // data that came first.
    wake_consumers();
    if (ec) {
      fail(ec == asio::error::eof ? "connection closed by peer" : "read failed: " + ec.message());
      break;
    }
    // Replies the batch caused, such as window updates or ACKs, are sent before the check for a
    // finished session.
    flush();
    finish_if_done();
  }
}

void Http2Connection::receive(const std::uint8_t* data, std::size_t size) {
  // During this call, on_data_chunk adds every DATA payload byte to received_unconsumed_.
  const ssize_t rv = nghttp2_session_mem_recv(session_, data, size);
  // The connection window is credited as bytes arrive: what a stream may
  // hold is bounded by its own window, so one slow reader cannot stall the
  // other streams of the connection.
  if (received_unconsumed_ > 0 && !closed()) {
    nghttp2_session_consume_connection(session_, received_unconsumed_);
  }
  // Cleared even when the connection is closed, so the count never carries into the next batch.
  received_unconsumed_ = 0;
  if (rv < 0) {
    fail(std::string("HTTP/2 error: ") + nghttp2_strerror(static_cast<int>(rv)));
    return;
  }
  note_session_end();
}

std::chrono::microseconds read_pace(std::size_t last_read, std::optional<std::chrono::steady_clock::duration> youngest) {
  // No pause after an idle read, after a bulk read of kPaceBulk or more, or while some stream has
  // no body yet. Otherwise the pause is the youngest body's age divided by kPaceShare, dropped to
  // zero below kPaceMin and capped at kPaceMax.
  if (last_read == 0 || last_read >= kPaceBulk || !youngest) return {};
  const auto pace = std::chrono::duration_cast<std::chrono::microseconds>(*youngest / kPaceShare);
  return pace < kPaceMin ? std::chrono::microseconds{} : std::min(pace, kPaceMax);
}

std::optional<std::chrono::steady_clock::duration> Http2Connection::youngest_body_age() const {
  if (streams_.empty()) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  auto youngest = std::chrono::steady_clock::duration::max();
  for (const auto& [id, stream] : streams_) {
    // One stream without any body yet gives no age, and so no pacing.
    if (!stream->first_body_at) return std::nullopt;
    youngest = std::min(youngest, now - *stream->first_body_at);
  }
  return youngest;
}

void Http2Connection::wake_consumers() {
  // Wakes the streams that on_data_chunk queued since the last wake, then empties the queue.
  for (auto& stream : to_wake_) stream->wake();
  to_wake_.clear();
}

void Http2Connection::note_session_end() {
  // nghttp2 stops reading once the GOAWAY for a protocol error it found has
  // been sent, or once a GOAWAY left no stream to finish.
  if (!nghttp2_session_want_read(session_)) {
    // The first protocol error the callbacks recorded becomes the reason, when there is one.
    enter(Phase::draining, protocol_error_.empty() ? std::string("the HTTP/2 session ended") : protocol_error_);
  }
}

void Http2Connection::finish_if_done() {
  // With nothing left to read or write, the connection is failed with the reason already stored,
  // or with "connection finished".
  if (!closed() && !nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_)) {
    fail(phase_reason_.empty() ? std::string("connection finished") : phase_reason_);
  }
}

void Http2Connection::flush() {
  // writing_ allows only one write_loop. A flush made while one is running is covered by that
  // loop's own check at its end.
  if (writing_ || closed()) return;
  writing_ = true;
  asio::co_spawn(strand_, write_loop(shared_from_this()), asio::detached);
}

asio::awaitable<void> Http2Connection::write_loop(std::shared_ptr<Http2Connection> self) {
  (void)self;
  std::string out;
  while (!closed()) {
    out.clear();
    // Stops when nothing is queued or after a session error. A chunk cut at kWriteChunk is
    // followed by another pass.
    if (!fill_output(out) || out.empty()) break;
    auto [ec, n] = co_await async_write_all(*transport_, asio::buffer(out));
    (void)n;
    if (ec) {
      fail("write failed: " + ec.message());
      break;
    }
  }
  writing_ = false;
  if (closed()) co_return;
  // Frames queued during the last write start a new loop. Otherwise the session may now be
  // finished.
  if (nghttp2_session_want_write(session_)) {
    flush();
  } else {
    finish_if_done();
  }
}

void Http2Connection::enter(Phase next, std::string why) {
  // Phases only move forward. A request for the current or an earlier phase is ignored, along with
  // its reason.
  if (next <= phase()) return;
  phase_.store(next, std::memory_order_release);
  if (next == Phase::open) return;
  // The first reason is kept through draining, but the reason for closing replaces it.
  if (phase_reason_.empty() || next == Phase::closed) phase_reason_ = std::move(why);
  if (next != Phase::closed) return;
  // The map is moved out and cleared before any stream hears of the failure, so work started from
  // deliver_failure finds no old streams here.
  auto streams = std::move(streams_);
  streams_.clear();
  for (auto& [id, stream] : streams) stream->deliver_failure("connection lost: " + phase_reason_);
  pace_timer_.cancel();
  boost::system::error_code ignored;
  lowest(*transport_).shutdown(tcp::socket::shutdown_both, ignored);
  lowest(*transport_).close(ignored);
}

void Http2Connection::submit(std::shared_ptr<StreamState> stream) {
  // Callers may be off the strand, so the work is posted and the session is touched only there.
  asio::post(strand_, [self = shared_from_this(), stream = std::move(stream)] { self->do_submit(stream); });
}

void Http2Connection::do_submit(const std::shared_ptr<StreamState>& stream) {
  // A stream that its consumer gave up before submission is dropped without sending a request.
  if (stream->life() == StreamState::Life::abandoned) return;
  // Once the connection is draining, or after a GOAWAY, the request fails at once instead of being
  // sent.
  if (phase() != Phase::open || !nghttp2_session_check_request_allowed(session_)) {
    stream->deliver_failure("connection lost: the connection no longer accepts requests");
    return;
  }
  const HttpRequest& req = stream->request;
  std::vector<nghttp2_nv> nva;
  nva.reserve(4 + req.headers.size());
  auto add = [&](std::string_view name, std::string_view value) {
    nva.push_back(nghttp2_nv{.name = reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                             .value = reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())),
                             .namelen = name.size(),
                             .valuelen = value.size(),
                             .flags = NGHTTP2_NV_FLAG_NONE});
  };
  // Pseudo-headers go before regular ones, as HTTP/2 requires. The pointers refer to strings that
  // outlive the submit call.
  add(":method", "POST");
  add(":scheme", scheme_);
  add(":path", req.path);
  add(":authority", authority_);
  for (const auto& [name, value] : req.headers) add(name, value);
  nghttp2_data_provider provider{};
  provider.source.ptr = stream.get();
  provider.read_callback = &Http2Connection::read_body;
  // The raw StreamState pointer becomes the stream's user data for the callbacks, and streams_
  // holds the shared_ptr that keeps it alive.
  const std::int32_t id = nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), &provider, stream.get());
  if (id < 0) {
    // Once stream ids run out, new requests are refused, but the existing streams still finish.
    if (id == NGHTTP2_ERR_STREAM_ID_NOT_AVAILABLE) enter(Phase::draining, "stream ids used up");
    stream->deliver_failure(std::string("request refused: ") + nghttp2_strerror(id));
    return;
  }
  // When bind refuses, the stream is reset with CANCEL at once. It is still recorded so that
  // on_stream_close removes it.
  if (!stream->bind(weak_from_this(), id)) {
    nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
  }
  streams_.emplace(id, stream);
  flush();
}

void Http2Connection::release(std::int32_t stream_id, std::size_t bytes) {
  asio::post(strand_, [self = shared_from_this(), stream_id, bytes] {
    if (self->closed()) return;
    // Credits bytes the consumer has taken back to the stream's window, and the WINDOW_UPDATE goes
    // out with the flush.
    nghttp2_session_consume_stream(self->session_, stream_id, bytes);
    self->flush();
  });
}

void Http2Connection::reset(std::int32_t stream_id) {
  asio::post(strand_, [self = shared_from_this(), stream_id] {
    if (self->closed()) return;
    // Only a stream that is still known gets reset. A stream that has already closed is left
    // alone.
    if (self->streams_.count(stream_id) != 0) {
      nghttp2_submit_rst_stream(self->session_, NGHTTP2_FLAG_NONE, stream_id, NGHTTP2_CANCEL);
    }
    self->flush();
  });
}

void Http2Connection::close() {
  asio::post(strand_, [self = shared_from_this()] {
    if (self->closed()) return;
    // Queues a GOAWAY with NO_ERROR, then fails the connection with the client's reason.
    nghttp2_session_terminate_session(self->session_, NGHTTP2_NO_ERROR);
    self->fail("closed by the client");
  });
}

// --------------------------------------------------------------- callbacks

int Http2Connection::on_header(nghttp2_session* session, const nghttp2_frame* frame, const std::uint8_t* name,
                               std::size_t namelen, const std::uint8_t* value, std::size_t valuelen, std::uint8_t,
                               void*) {
  // Header fields of other frame types, such as PUSH_PROMISE, are ignored.
  if (frame->hd.type != NGHTTP2_HEADERS) return 0;
  auto* stream = static_cast<StreamState*>(nghttp2_session_get_stream_user_data(session, frame->hd.stream_id));
  if (stream == nullptr) return 0;
  std::string_view n(reinterpret_cast<const char*>(name), namelen);
  std::string_view v(reinterpret_cast<const char*>(value), valuelen);
  if (n == ":status") {
    int status = 0;
    // A non-digit makes the value 1000, and so does a digit added once the value is 1000 or more.
    // "200" gives 200, while "2x0" and "12345" give 1000.
    for (char c : v) status = (c >= '0' && c <= '9' && status < 1000) ? status * 10 + (c - '0') : 1000;
    stream->incoming_status = status;
    return 0;
  }
  stream->incoming.emplace_back(std::string(n), std::string(v));
  return 0;
}

int Http2Connection::on_frame_recv(nghttp2_session* session, const nghttp2_frame* frame, void* user_data) {
  auto* self = static_cast<Http2Connection*>(user_data);
  // enter ignores later moves to open, so only the server's first non-ACK SETTINGS has an effect.
  if (frame->hd.type == NGHTTP2_SETTINGS && (frame->hd.flags & NGHTTP2_FLAG_ACK) == 0) {
    self->enter(Phase::open, {});
    return 0;
  }
  if (frame->hd.type == NGHTTP2_GOAWAY) {
    self->enter(Phase::draining, std::string("GOAWAY received: ") + nghttp2_http2_strerror(frame->goaway.error_code));
    return 0;
  }
  if (frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA) return 0;
  auto* stream = static_cast<StreamState*>(nghttp2_session_get_stream_user_data(session, frame->hd.stream_id));
  if (stream == nullptr) return 0;
  const bool end_stream = (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
  if (frame->hd.type == NGHTTP2_HEADERS) {
    // The first header block is the response's head, a later one its trailers.
    if (stream->life() == StreamState::Life::awaiting_head) {
      // A 1xx head without END_STREAM is dropped, and the next header block is taken as the head.
      if (stream->incoming_status >= 100 && stream->incoming_status < 200 && !end_stream) {
        stream->incoming.clear();  // informational response; the real one follows
        stream->incoming_status = 0;
        return 0;
      }
      stream->deliver_head(ResponseHead{stream->incoming_status, std::move(stream->incoming), end_stream});
      // Trailers-only response: the head and the end arrive together, with no separate trailers.
      if (end_stream) stream->deliver_end({});
    } else if (end_stream) {
      stream->deliver_end(std::move(stream->incoming));
    }
    // A later header block without END_STREAM is dropped here.
    stream->incoming.clear();
    return 0;
  }
  if (end_stream) stream->deliver_end({});
  return 0;
}

int Http2Connection::on_data_chunk(nghttp2_session* session, std::uint8_t, std::int32_t stream_id,
                                   const std::uint8_t* data, std::size_t len, void* user_data) {
  auto* self = static_cast<Http2Connection*>(user_data);
  // Counted for the connection window credit even when the stream is gone.
  self->received_unconsumed_ += len;
  auto* stream = static_cast<StreamState*>(nghttp2_session_get_stream_user_data(session, stream_id));
  // The time of the first body byte feeds youngest_body_age, and through it the read pacing.
  if (stream != nullptr && !stream->first_body_at) stream->first_body_at = std::chrono::steady_clock::now();
  if (stream != nullptr && stream->deliver_data(data, len)) {
    if (auto it = self->streams_.find(stream_id); it != self->streams_.end()) self->to_wake_.push_back(it->second);
  }
  return 0;
}

int Http2Connection::on_stream_close(nghttp2_session*, std::int32_t stream_id, std::uint32_t error_code,
                                     void* user_data) {
  auto* self = static_cast<Http2Connection*>(user_data);
  auto it = self->streams_.find(stream_id);
  if (it == self->streams_.end()) return 0;
  auto stream = std::move(it->second);
  self->streams_.erase(it);
  // A stream that already ended normally needs nothing more. One still waiting is failed with text
  // for the peer's error code.
  if (stream->unfinished()) {
    if (error_code == NGHTTP2_NO_ERROR) {
      stream->deliver_failure("stream closed before the response ended");
    } else {
      stream->deliver_failure(std::string("stream error received: ") + nghttp2_http2_strerror(error_code));
    }
  }
  return 0;
}

int Http2Connection::on_error(nghttp2_session*, int, const char* message, std::size_t length, void* user_data) {
  auto* self = static_cast<Http2Connection*>(user_data);
  // Only the first message is kept as the reason the session ends.
  if (self->protocol_error_.empty()) self->protocol_error_.assign(message, length);
  return 0;
}

int Http2Connection::on_invalid_frame(nghttp2_session*, const nghttp2_frame* frame, int error, void* user_data) {
  auto* self = static_cast<Http2Connection*>(user_data);
  // Only invalid frames on stream 0, which concern the whole connection, become the protocol
  // error.
  if (frame->hd.stream_id == 0 && self->protocol_error_.empty()) {
    self->protocol_error_ = "invalid " + frame_type_name(frame->hd.type) + " frame: " + nghttp2_strerror(error);
  }
  return 0;
}

ssize_t Http2Connection::read_body(nghttp2_session*, std::int32_t, std::uint8_t* buf, std::size_t length,
                                   std::uint32_t* data_flags, nghttp2_data_source* source, void*) {
  auto* stream = static_cast<StreamState*>(source->ptr);
  std::string& body = stream->request.body;
  const std::size_t n = std::min(length, body.size() - stream->body_offset);
  if (n > 0) std::memcpy(buf, body.data() + stream->body_offset, n);
  stream->body_offset += n;
  // For an empty body this is true on the first call. EOF is set with the last bytes copied, and
  // the body's memory is then freed.
  if (stream->body_offset == body.size()) {
    *data_flags |= NGHTTP2_DATA_FLAG_EOF;
    std::string().swap(body);
    stream->body_offset = 0;
  }
  return static_cast<ssize_t>(n);
}

}  // namespace zar_ovadevi_zizezi::detail
