/*
 * Runs gRPC calls over a ChannelService. start_grpc_call waits for readiness, sends one framed
 * message as an HTTP POST, and turns a response head that already settles the call into a Status;
 * otherwise it hands the body to a GrpcStream. GrpcStream::next cuts the body into length-prefixed
 * messages. It keeps unread bytes in buffer_ from offset_ on and keeps its final Status in
 * finished_. grpc_unary and grpc_server_streaming drive the stream and pass messages to a handler,
 * which may end the call with a Status of its own.
 */
#include "zar_ovadevi_zizezi/grpc.hpp"

#include <cstring>

#include "message_prefix.hpp"
#include "zud/text/base64.hpp"
#include "zud/text/percent.hpp"
#include "zud/text/utf8.hpp"

namespace zar_ovadevi_zizezi {

namespace {

// Exact, case-sensitive match, and the first header with that name wins.
const std::string* find_header(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (k == name) return &v;
  }
  return nullptr;
}

// The status carried by a header block (trailers, or the headers of a
// trailers-only response); none when it has no grpc-status.
std::optional<Status> status_from_headers(const Headers& headers) {
  const std::string* code_text = find_header(headers, "grpc-status");
  if (code_text == nullptr) return std::nullopt;
  Status status;
  int code = 0;
  // Accepts one to three ASCII digits with a value up to 16. "14" gives code 14, while "", "1a",
  // "1234" and "017" (17) are all invalid.
  bool valid = !code_text->empty() && code_text->size() <= 3;
  for (std::size_t i = 0; valid && i < code_text->size(); ++i) {
    const char c = (*code_text)[i];
    if (c < '0' || c > '9') valid = false;
    else code = code * 10 + (c - '0');
  }
  // An invalid code makes the status Unknown and ignores grpc-message. The raw header text, made
  // valid UTF-8, becomes the message instead.
  if (!valid || code > 16) {
    status.code = StatusCode::Unknown;
    status.message = "invalid grpc-status: " + zud::text::utf8_lossy(*code_text);
  } else {
    status.code = static_cast<StatusCode>(code);
    if (const std::string* msg = find_header(headers, "grpc-message")) status.message = percent_decode_grpc_message(*msg);
  }
  if (const std::string* details = find_header(headers, "grpc-status-details-bin"))
    status.details = zud::text::base64_decode(*details).value_or("");
  // Every other header of the block is passed on as metadata, in order.
  for (const auto& [k, v] : headers) {
    if (k != "grpc-status" && k != "grpc-message" && k != "grpc-status-details-bin") status.metadata.emplace_back(k, v);
  }
  return status;
}

Status transport_status(const std::string& text) {
  // Failures below gRPC, on the connection or the stream, are reported as Unavailable.
  return Status{.code = StatusCode::Unavailable, .message = "transport error: " + text};
}

}  // namespace

std::string frame_message(std::string_view message) {
  std::string out;
  out.reserve(detail::kMessagePrefixSize + message.size());
  detail::append_message_prefix(out, {.compressed = 0, .length = static_cast<std::uint32_t>(message.size())});
  out.append(message);
  return out;
}

std::string percent_decode_grpc_message(std::string_view text) {
  return zud::text::utf8_lossy(zud::text::percent_decode(text));
}

Status status_from_http(int http_status) {
  StatusCode code;
  // Only these HTTP codes carry a gRPC meaning here. Any other code, 200 included, maps to
  // Unknown.
  switch (http_status) {
    case 400: code = StatusCode::Internal; break;
    case 401: code = StatusCode::Unauthenticated; break;
    case 403: code = StatusCode::PermissionDenied; break;
    case 404: code = StatusCode::Unimplemented; break;
    case 429:
    case 502:
    case 503:
    case 504: code = StatusCode::Unavailable; break;
    default: code = StatusCode::Unknown; break;
  }
  return Status{.code = code,
                .message = "grpc-status header missing, mapped from HTTP status code " + std::to_string(http_status)};
}

asio::awaitable<GrpcStream::Item> GrpcStream::next() {
  // Once the stream has finished, every later call returns the same final Status without touching
  // the response.
  if (finished_) co_return *finished_;
  for (;;) {
    const std::size_t available = buffer_.size() - offset_;
    // The prefix is checked as soon as its bytes are here, so the limit and flag are tested before
    // the message body has arrived.
    if (const auto prefix = detail::parse_message_prefix(std::string_view(buffer_.data() + offset_, available))) {
      const unsigned flag = prefix->compressed;
      const std::size_t length = prefix->length;
      Status failure;
      // The length limit is tested before the compression flag, so an oversized compressed message
      // reports OutOfRange.
      if (length > max_message_) {
        failure = Status{.code = StatusCode::OutOfRange,
                         .message = "Error, decoded message length too large: found " + std::to_string(length) +
                                    " bytes, the limit is: " + std::to_string(max_message_) + " bytes"};
      } else if (flag == 1) {
        failure = Status{
            .code = StatusCode::Internal,
            .message = "protocol error: received message with compressed-flag but no grpc-encoding was specified"};
      } else if (flag != 0) {
        failure = Status{.code = StatusCode::Internal,
                         .message = "protocol error: received message with invalid compression flag: " +
                                    std::to_string(flag) + " (valid flags are 0 and 1)"};
      }
      // A default Status has code Ok, so a non-Ok code here means a check above failed. The
      // response is then cancelled, and the failure is kept as the final result.
      if (failure.code != StatusCode::Ok) {
        response_.cancel();
        buffer_.clear();
        offset_ = 0;
        finished_ = failure;
        co_return failure;
      }
      if (available >= prefix->total()) {
        // Copies the message out. For example, a 5-byte prefix that declares 3 bytes needs
        // available >= 8 and moves offset_ on by 8.
        Message message{buffer_.substr(offset_ + detail::kMessagePrefixSize, length)};
        offset_ += prefix->total();
        if (offset_ == buffer_.size()) {
          buffer_.clear();
          offset_ = 0;
        }
        co_return message;
      }
      // Room is made only when the whole message would not fit. The consumed bytes are dropped and
      // capacity is reserved for this message, so the appends that follow do not reallocate again
      // and again.
      if (buffer_.capacity() < offset_ + prefix->total()) {
        buffer_.erase(0, offset_);
        offset_ = 0;
        buffer_.reserve(prefix->total());
      }
    }
    BodyEvent event = co_await response_.next();
    if (auto* data = std::get_if<body_event::Data>(&event)) {
      if (offset_ == buffer_.size()) {
        buffer_ = std::move(data->bytes);  // nothing left over: take the received bytes as they are
        offset_ = 0;
      } else {
        buffer_.append(data->bytes);
      }
      continue;
    }
    Status end;
    if (auto* failed = std::get_if<body_event::Failed>(&event)) {
      end = transport_status(failed->text);
    } else if (buffer_.size() > offset_) {
      end = Status{.code = StatusCode::Internal, .message = "Unexpected EOF decoding stream."};
    } else if (auto status = status_from_headers(std::get<body_event::End>(event).trailers)) {
      end = std::move(*status);
    } else {
      end = Status{.code = StatusCode::Unknown,
                   .message = "protocol error: missing grpc-status trailer, stream was terminated without a final "
                              "status (possible truncation by a proxy or load balancer)"};
    }
    buffer_.clear();
    offset_ = 0;
    finished_ = end;
    co_return end;
  }
}

asio::awaitable<std::variant<GrpcStream, Status>> start_grpc_call(ChannelService& service, GrpcRequest request) {
  // A readiness failure is reported as Unknown with the service's reason, before any request is
  // built.
  if (auto not_ready = co_await service.poll_ready()) {
    co_return Status{.code = StatusCode::Unknown, .message = "Service was not ready: " + not_ready->message()};
  }
  HttpRequest http;
  http.path = std::string(request.path);
  http.headers.reserve(3 + request.metadata.size());
  http.headers.emplace_back("content-type", "application/grpc");
  http.headers.emplace_back("te", "trailers");
  http.headers.emplace_back("user-agent", std::string(kUserAgent));
  for (auto& h : request.metadata) http.headers.push_back(std::move(h));
  http.body = frame_message(request.message);
  // Swapping with an empty string frees the message's memory, now that the framed body holds a
  // copy.
  std::string().swap(request.message);

  ResponseStream response = service.call(std::move(http));
  auto head = co_await response.head();
  if (!head) co_return transport_status(head.report().message());
  ResponseHead& h = head.value();
  // Trailers-only response. A grpc-status there wins, then a non-200 HTTP status, and otherwise
  // the call ends with no status of its own.
  if (h.end_of_stream) {
    if (auto status = status_from_headers(h.headers)) co_return std::move(*status);
    if (h.status != 200) co_return status_from_http(h.status);
    co_return Status{.code = StatusCode::Unknown,
                     .message = "grpc-status header missing from a trailers-only response"};
  }
  // The body of a non-200 response is not read. Its header status, or the mapped HTTP code, ends
  // the call.
  if (h.status != 200) {
    if (auto status = status_from_headers(h.headers)) co_return std::move(*status);
    co_return status_from_http(h.status);
  }
  // A status in the response headers ends the call whatever follows them;
  // OK there means a response without messages.
  if (auto status = status_from_headers(h.headers)) co_return std::move(*status);
  // Any encoding other than identity is refused up front, because next accepts only uncompressed
  // messages.
  if (const std::string* encoding = find_header(h.headers, "grpc-encoding"); encoding && *encoding != "identity") {
    co_return Status{.code = StatusCode::Unimplemented,
                     .message = "Content is compressed with `" + zud::text::utf8_lossy(*encoding) +
                                "` which isn't supported"};
  }
  co_return GrpcStream(std::move(response));
}

asio::awaitable<Status> grpc_unary(ChannelService& service, GrpcRequest request, const MessageHandler& on_message) {
  auto started = co_await start_grpc_call(service, std::move(request));
  if (auto* status = std::get_if<Status>(&started)) {
    // A call that ends Ok before a stream exists had no message, and a unary call requires one.
    if (status->code == StatusCode::Ok) {
      co_return Status{.code = StatusCode::Internal, .message = "Missing response message."};
    }
    co_return std::move(*status);
  }
  GrpcStream& stream = std::get<GrpcStream>(started);
  bool received = false;
  for (;;) {
    auto item = co_await stream.next();
    if (auto* message = std::get_if<GrpcStream::Message>(&item)) {
      // The first message is handed over as it arrives; later ones are read and dropped.
      if (!received) {
        received = true;
        // A Status returned by the handler stops the call and becomes its result.
        if (auto stop = on_message(std::move(message->bytes))) co_return std::move(*stop);
      }
      continue;
    }
    Status& status = std::get<Status>(item);
    if (status.code != StatusCode::Ok) co_return std::move(status);
    if (!received) co_return Status{.code = StatusCode::Internal, .message = "Missing response message."};
    co_return status;
  }
}

asio::awaitable<std::variant<std::string, Status>> grpc_unary(ChannelService& service, GrpcRequest request) {
  std::string first;
  // Keeps the single message. Because this handler never stops the call, the result is the
  // stream's final status.
  Status status = co_await grpc_unary(service, std::move(request), [&](std::string&& bytes) -> std::optional<Status> {
    first = std::move(bytes);
    return std::nullopt;
  });
  if (status.code != StatusCode::Ok) co_return std::move(status);
  co_return std::move(first);
}

asio::awaitable<Status> grpc_server_streaming(ChannelService& service, GrpcRequest request,
                                              const MessageHandler& on_message) {
  auto started = co_await start_grpc_call(service, std::move(request));
  if (auto* status = std::get_if<Status>(&started)) co_return std::move(*status);
  GrpcStream& stream = std::get<GrpcStream>(started);
  for (;;) {
    auto item = co_await stream.next();
    if (auto* message = std::get_if<GrpcStream::Message>(&item)) {
      // Messages reach the handler in arrival order. A stop status ends the call without reading
      // further.
      if (auto stop = on_message(std::move(message->bytes))) co_return std::move(*stop);
      continue;
    }
    co_return std::move(std::get<Status>(item));
  }
}

}  // namespace zar_ovadevi_zizezi
