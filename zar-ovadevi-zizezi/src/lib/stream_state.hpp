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
  explicit StreamState(asio::any_io_executor executor, HttpRequest request)
      : request(std::move(request)), signal_(std::move(executor), 1) {}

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
  bool abandoned() const;

  HttpRequest request;            // strand only once submitted
  std::size_t body_offset = 0;    // strand only
  Headers incoming;               // strand only: header block being received
  int incoming_status = 0;        // strand only
  bool head_delivered = false;    // strand only
  bool remote_ended = false;      // strand only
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
  void notify() { signal_.try_send(boost::system::error_code{}); }
  // Consumer side: credits taken bytes to the stream's window in batches.
  void credit(std::size_t bytes);

  mutable std::mutex mutex_;
  std::optional<ResponseHead> head_;
  bool head_taken_ = false;
  std::string received_;  // body bytes not yet taken
  bool waiting_ = false;  // the consumer waits for the signal
  std::optional<BodyEvent> final_;
  bool abandoned_ = false;
  std::size_t uncredited_ = 0;  // consumer only
  std::weak_ptr<Http2Connection> connection_;
  std::int32_t stream_id_ = -1;
  asio::experimental::concurrent_channel<void(boost::system::error_code)> signal_;
};

}  // namespace zar_ovadevi_zizezi::detail
