// A scriptable local borehole service for tests and the demo.
//
// It serves any gRPC path from a scenario (raw message bytes, final status,
// metadata, delays, abrupt endings) on 127.0.0.1 and records what every call
// received. Clients reach it through a small TCP front, so a scenario can also
// drop a client's connection without a goodbye, and the front can instead
// speak TLS without offering HTTP/2.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zud::test {

using Metadata = std::vector<std::pair<std::string, std::string>>;

struct ReplyMessage {
  std::string bytes;                   // the message, without the 5-byte gRPC frame header
  std::chrono::milliseconds delay{0};  // waited before it is sent
};

enum class Ending {
  status,            // finish with code, message and trailing metadata
  reset_stream,      // reset the HTTP/2 stream (RST_STREAM) instead of sending trailers
  close_connection,  // drop the client's TCP connection (reset, no GOAWAY)
  hang,              // never finish; the call stays open until the client cancels or the service stops
};

struct MethodScenario {
  Metadata initial_metadata;
  bool send_initial_metadata = false;  // send headers first even when no message follows (no trailers-only reply)
  std::vector<ReplyMessage> messages;
  std::chrono::milliseconds finish_delay{0};
  Ending ending = Ending::status;
  int code = 0;
  std::string message;
  Metadata trailing_metadata;
  bool compress = false;  // send the messages gzip-compressed (flag 1)
};

struct Scenario {
  // Key: method name ("ListBoreholes") or full path ("/zud_adevoded.BoreholeService/ListBoreholes").
  std::map<std::string, MethodScenario> methods;
  // Replies to the later calls of a method of `methods`, same key: the second
  // call gets the first entry, and so on; the last entry serves every call after it.
  std::map<std::string, std::vector<MethodScenario>> then;
  // For every other path; without it such calls end with UNIMPLEMENTED.
  std::optional<MethodScenario> fallback;
};

struct RecordedCall {
  std::string path;
  std::string authority;
  Metadata metadata;                  // client metadata as the server library reports it
  std::vector<std::string> messages;  // request messages, unframed
  bool half_closed = false;           // the client ended its side after its messages
  bool has_deadline = false;          // the client sent a grpc-timeout
  std::string peer;
};

enum class FrontMode {
  grpc,            // relay to the gRPC server
  tls_without_h2,  // complete TLS handshakes but select no ALPN protocol, then say nothing
};

struct TlsIdentity {
  std::string certificate_chain_pem;
  std::string private_key_pem;
};

struct ServiceOptions {
  std::optional<TlsIdentity> tls;  // none: plain HTTP/2 (h2c)
  FrontMode mode = FrontMode::grpc;
  std::uint16_t port = 0;  // on 127.0.0.1; 0 picks a free one
};

class ServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TestService {
 public:
  // Starts listening at once; throws ServiceError when it cannot.
  explicit TestService(ServiceOptions options);
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  std::uint16_t port() const;

  // Both restart the count of calls per method that `Scenario::then` goes by.
  void set_scenario(Scenario scenario);
  void set_method(const std::string& method, MethodScenario scenario);

  // Calls whose request has been read completely (or that ended before that), in arrival order.
  std::vector<RecordedCall> calls() const;
  bool wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) const;
  void clear_calls();
  // Called (on a service thread) with each call as soon as it is recorded.
  void on_call(std::function<void(const RecordedCall&)> observer);

  std::size_t open_connections() const;
  std::size_t accepted_connections() const;

  // Stops serving: open calls are cancelled and every connection is closed. Idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A message of exactly `size` bytes (at least 3) made of one unknown length-delimited field,
// which a decoder skips: a valid message of any response type.
std::string padding_message(std::size_t size);

// Scenario in its JSON form (see tools/scenario.proto); a method named again
// gives the replies to its later calls, in order (Scenario::then). Messages given as JSON or text are
// encoded with the response type of their method, read from `proto_file` (the service's
// .proto); empty: the oracle .proto of the tests. Throws ServiceError with a clear text.
Scenario parse_scenario_json(const std::string& json, const std::string& proto_file = {});

// The request message of `method` (name or path) written in its JSON form,
// encoded by the .proto's own codec (`proto_file`, or the oracle .proto of
// the tests). Throws ServiceError with a clear text.
std::string encode_request_json(const std::string& method, const std::string& json, const std::string& proto_file = {});

// Recorded calls as JSON (RecordedCalls in tools/scenario.proto); request messages are also
// shown decoded when `proto_file` (or the oracle .proto) can be read.
std::string recorded_calls_json(const std::vector<RecordedCall>& calls, const std::string& proto_file = {});

}  // namespace zud::test
