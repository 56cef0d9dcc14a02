/*
 * Hands one HTTP/2 stream's response from the connection to a consuming coroutine. The connection
 * calls bind and the deliver functions; the consumer awaits head() once, then next() until End or
 * Failed, and may abandon. mutex_ guards the head, the buffered bytes, the final event, the
 * waiting flag and the binding, while life_ tracks the stream's state. A delivery that finds the
 * consumer waiting clears the flag and wakes it outside the lock. The bytes the consumer takes are
 * credited back to the connection in batches.
 */
#include "stream_state.hpp"

#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "http2_connection.hpp"

namespace zar_ovadevi_zizezi::detail {

namespace {
// Bytes a consumer takes before it credits them to its stream's window in one
// go. With at most this much uncredited, a waiting consumer always leaves the
// server room to send, and crediting costs one hand-off per batch, not per frame.
constexpr std::size_t kCreditBatch = kStreamWindow / 4;

// What a read after the consumer left gets when the stream had not ended by
// then: the failure the connection reports for the reset it sends.
constexpr const char* kReset = "stream error received: CANCEL";
}  // namespace

bool StreamState::advance(Event event) {
  // Every caller holds mutex_. Only the first end or failure moves the state, so later ones leave
  // final_ untouched, while abandon moves to abandoned from any other state.
  const Life now = life_.load(std::memory_order_relaxed);
  Life next = now;
  switch (event) {
    case Event::head:
      if (now == Life::awaiting_head) next = Life::open;
      break;
    case Event::end:
      if (now == Life::awaiting_head) next = Life::headless;
      if (now == Life::open) next = Life::ended;
      break;
    case Event::failure:
      if (now == Life::awaiting_head) next = Life::headless;
      if (now == Life::open) next = Life::failed;
      break;
    case Event::abandon:
      next = Life::abandoned;
      break;
  }
  if (next == now) return false;
  life_.store(next, std::memory_order_release);
  return true;
}

void StreamState::deliver_head(ResponseHead head) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    if (advance(Event::head)) head_ = std::move(head);
    wake = std::exchange(waiting_, false);
  }
  if (wake) notify();
}

bool StreamState::deliver_data(const std::uint8_t* data, std::size_t size) {
  std::lock_guard lock(mutex_);
  // Returns whether the consumer was waiting, but does not wake it; the caller has to do that.
  if (life() == Life::abandoned) return false;
  received_.append(reinterpret_cast<const char*>(data), size);
  return std::exchange(waiting_, false);
}

void StreamState::deliver_end(Headers trailers) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    if (advance(Event::end)) final_ = body_event::End{std::move(trailers)};
    wake = std::exchange(waiting_, false);
  }
  if (wake) notify();
}

void StreamState::deliver_failure(std::string text) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    if (advance(Event::failure)) final_ = body_event::Failed{std::move(text)};
    wake = std::exchange(waiting_, false);
  }
  if (wake) notify();
}

bool StreamState::bind(std::weak_ptr<Http2Connection> connection, std::int32_t stream_id) {
  std::lock_guard lock(mutex_);
  // Once abandoned, no binding is stored, so later credits and resets never reach the connection
  // for this stream.
  if (life() == Life::abandoned) return false;
  connection_ = std::move(connection);
  stream_id_ = stream_id;
  return true;
}

std::size_t StreamState::buffered() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

void StreamState::credit(std::size_t bytes) {
  // Takes smaller than the batch add up, and the first take that brings the sum to kCreditBatch
  // releases the whole sum at once.
  uncredited_ += bytes;
  if (uncredited_ < kCreditBatch) return;
  std::shared_ptr<Http2Connection> connection;
  std::int32_t id;
  {
    std::lock_guard lock(mutex_);
    connection = connection_.lock();
    id = stream_id_;
  }
  // Without a live connection or a positive stream id, the credit is dropped, and the count still
  // resets.
  if (connection && id > 0) connection->release(id, uncredited_);
  uncredited_ = 0;
}

asio::awaitable<Outcome<ResponseHead>> StreamState::head() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (head_) {
        ResponseHead head = std::move(*head_);
        head_.reset();
        co_return head;
      }
      switch (life()) {
        case Life::awaiting_head:
          break;
        case Life::open:
        case Life::ended:
        case Life::failed:
          co_return Report("response headers were already taken");
        case Life::headless:
          // headless is reached only through deliver_end or deliver_failure, which set final_ in
          // the same step, so final_ holds a value here.
          if (auto* f = std::get_if<body_event::Failed>(&*final_)) co_return Report(f->text);
          co_return Report("stream ended without response headers");
        case Life::abandoned:
          co_return Report(kReset);
      }
      waiting_ = true;
    }
    co_await signal_.async_receive(asio::as_tuple(asio::use_awaitable));
  }
}

asio::awaitable<BodyEvent> StreamState::next() {
  for (;;) {
    std::string bytes;
    {
      std::lock_guard lock(mutex_);
      if (!received_.empty()) {
        // Buffered bytes are handed out before final_ is looked at, so End or Failed comes after
        // every byte received before it.
        bytes.swap(received_);  // everything received so far, in one hand-off
      } else if (final_) {
        co_return *final_;
      } else if (life() == Life::abandoned) {
        co_return body_event::Failed{kReset};
      } else {
        waiting_ = true;
      }
    }
    if (!bytes.empty()) {
      // Credited outside the lock, since credit() takes mutex_ itself.
      credit(bytes.size());
      co_return body_event::Data{std::move(bytes)};
    }
    co_await signal_.async_receive(asio::as_tuple(asio::use_awaitable));
  }
}

void StreamState::abandon() {
  std::shared_ptr<Http2Connection> connection;
  std::int32_t id;
  {
    std::lock_guard lock(mutex_);
    if (!advance(Event::abandon)) return;
    connection = connection_.lock();
    id = stream_id_;
    // Swapping with an empty string frees the buffer's memory, which clear() would keep.
    std::string().swap(received_);
  }
  // advance() returns false on a second abandon, so the reset is sent at most once.
  if (connection && id > 0) connection->reset(id);
}

}  // namespace zar_ovadevi_zizezi::detail
