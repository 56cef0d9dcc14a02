// State shared between one request stream's consumer (the call, on the
// thread that waits for it) and the connection's strand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/experimental/concurrent_channel.hpp>

#include "zar_ovadevi_zizezi/channel.hpp"

namespace zar_ovadevi_zizezi::detail {

class Http2Connection;

class StreamState {
 public:
  // The stream's life. It changes only in `advance`, under the lock, and
  // only along these arrows:
  //
  //   awaiting_head --head--> open --end--> ended
  //         |                   '--failure--> failed
  //         '--end or failure--> headless
  //
  //   any of them --the consumer leaves--> abandoned
  //
  // Every other event is dropped: the first end or failure wins, and once the
  // consumer has left nothing more is delivered.
  enum class Life : std::uint8_t {
    awaiting_head,  // the request is on its way; no response headers yet
    open,           // the response headers came (head_ keeps them until taken); body bytes may follow
    ended,          // the server ended the stream: final_ holds the trailers
    failed,         // the stream or its connection failed: final_ holds why
    headless,       // it ended or failed before any response headers: final_ holds which
    abandoned,      // the consumer left; the stream is reset if it was open
  };

  explicit StreamState(asio::any_io_executor executor, HttpRequest request)
      : request(std::move(request)), signal_(std::move(executor), 1) {}

  // Read without the lock: the strand decides with it what a frame is, and a
  // consumer that leaves meanwhile only makes the delivery a no-op.
  Life life() const { return life_.load(std::memory_order_acquire); }
  // Still waiting for its response's headers or end: a failure now ends it.
  bool unfinished() const {
    const Life now = life();
    return now == Life::awaiting_head || now == Life::open;
  }

  // --- connection side (strand only) ---
  // Each delivery wakes the consumer only when it waits. Body bytes do not
  // wake it themselves: deliver_data returns true when the consumer waits,
  // and the connection calls wake() once it has taken in the whole read.
  void deliver_head(ResponseHead head);
  bool deliver_data(const std::uint8_t* data, std::size_t size);
  void deliver_end(Headers trailers);
  void deliver_failure(std::string text);
  void wake() { notify(); }
  // Binds the stream to its connection unless the consumer already left.
  bool bind(std::weak_ptr<Http2Connection> connection, std::int32_t stream_id);

  HttpRequest request;            // strand only once submitted
  std::size_t body_offset = 0;    // strand only
  Headers incoming;               // strand only: header block being received
  int incoming_status = 0;        // strand only
  std::optional<std::chrono::steady_clock::time_point> first_body_at;  // strand only

  // --- consumer side ---
  asio::awaitable<Outcome<ResponseHead>> head();
  // Takes every body byte received so far at once, or waits for more.
  asio::awaitable<BodyEvent> next();
  // The consumer leaves: the stream is reset if open and its unread bytes dropped.
  void abandon();
  // Body bytes received and not yet taken.
  std::size_t buffered() const;

 private:
  enum class Event : std::uint8_t { head, end, failure, abandon };
  // The one place the life changes (see Life); true when the event is taken,
  // false when it is dropped. Called with the lock held.
  bool advance(Event event);
  void notify() { signal_.try_send(boost::system::error_code{}); }
  // Consumer side: credits taken bytes to the stream's window in batches.
  void credit(std::size_t bytes);

  mutable std::mutex mutex_;
  std::atomic<Life> life_{Life::awaiting_head};  // written under the lock
  std::optional<ResponseHead> head_;  // from its delivery until the consumer takes it
  std::string received_;              // body bytes not yet taken
  bool waiting_ = false;              // the consumer waits for the signal
  std::optional<BodyEvent> final_;    // the End or Failed that ended the stream
  std::size_t uncredited_ = 0;        // consumer only
  std::weak_ptr<Http2Connection> connection_;
  std::int32_t stream_id_ = -1;
  asio::experimental::concurrent_channel<void(boost::system::error_code)> signal_;
};

}  // namespace zar_ovadevi_zizezi::detail
