#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/security/server_credentials.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "front.hpp"
#include "zud_test_service/test_service.hpp"

namespace zud::test {
namespace {

std::string method_name(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint16_t port_of_peer(const std::string& peer) {
  auto colon = peer.rfind(':');
  if (colon == std::string::npos) return 0;
  try {
    return static_cast<std::uint16_t>(std::stoul(peer.substr(colon + 1)));
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::string padding_message(std::size_t size) {
  if (size < 3) throw ServiceError("a padding message needs at least 3 bytes");
  // Field 2047, wire type 2: a two-byte tag, then the length as a varint, then the bytes.
  auto varint_len = [](std::size_t v) {
    std::size_t n = 1;
    while (v >= 0x80) v >>= 7, ++n;
    return n;
  };
  std::size_t payload = size - 3;
  while (payload > 0 && 2 + varint_len(payload) + payload > size) --payload;
  // In that case 130 misses 131, so the head is built for 129 bytes (payload 126) and the two
  // appended bytes bring the total to 131.
  if (2 + varint_len(payload) + payload != size) {
    // Lengths at a varint boundary cannot be hit exactly with one field; add a one-byte empty field.
    std::string head = padding_message(size - 2);
    return head + std::string("\x0a\x00", 2);
  }
  std::string out;
  out.reserve(size);
  out += static_cast<char>(0xfa);  // (2047 << 3 | 2) = 0x3ffa as a varint: fa 7f
  out += static_cast<char>(0x7f);
  // Writes the length seven bits per byte, low bits first, with the high bit set on every byte but
  // the last.
  for (std::size_t v = payload; ; v >>= 7) {
    if (v < 0x80) {
      out += static_cast<char>(v);
      break;
    }
    out += static_cast<char>((v & 0x7f) | 0x80);
  }
  out.append(payload, 'p');
  return out;
}

struct TestService::Impl : grpc::CallbackGenericService {
  ServiceOptions options;
  std::unique_ptr<grpc::Server> server;
  std::unique_ptr<detail::Front> front;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Scenario scenario;
  std::vector<std::shared_ptr<RecordedCall>> recorded;
  std::function<void(const RecordedCall&)> observer;
  bool stopping = false;

  struct Driver {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
  };
  std::mutex drivers_mutex;
  std::list<Driver> drivers;

  class Call;
  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override;

  // Counts calls per scenario key, which is the full path or the bare method name, whichever
  // matched. set_scenario resets all counts, and set_method resets the count of its own key.
  std::map<std::string, std::size_t> calls_per_key;  // under `mutex`

  // The reply to this call of `path`; counts the call.
  std::optional<MethodScenario> find(const std::string& path) {
    std::lock_guard lock(mutex);
    for (const std::string& key : {path, method_name(path)}) {
      auto it = scenario.methods.find(key);
      if (it == scenario.methods.end()) continue;
      std::size_t n = calls_per_key[key]++;
      auto later = scenario.then.find(key);
      if (n == 0 || later == scenario.then.end() || later->second.empty()) return it->second;
      return later->second[std::min(n - 1, later->second.size() - 1)];
    }
    return scenario.fallback;
  }

  // The observer is copied under the lock and called after the lock is released, so it can call
  // back into the service, which takes the same non-recursive mutex. notify_all wakes
  // wait_for_calls.
  void record(const std::shared_ptr<RecordedCall>& call) {
    std::function<void(const RecordedCall&)> obs;
    {
      std::lock_guard lock(mutex);
      recorded.push_back(call);
      obs = observer;
    }
    changed.notify_all();
    if (obs) obs(*call);
  }

  // Joins and drops the finished threads before adding one, so the list does not grow with every
  // call. Each thread marks itself finished through the shared flag once its body returns.
  void start_driver(std::function<void()> body) {
    std::lock_guard lock(drivers_mutex);
    for (auto it = drivers.begin(); it != drivers.end();) {
      if (*it->finished) {
        it->thread.join();
        it = drivers.erase(it);
      } else {
        ++it;
      }
    }
    Driver& d = drivers.emplace_back();
    d.thread = std::thread([body = std::move(body), finished = d.finished] {
      body();
      *finished = true;
    });
  }
};

// One call: reads the whole request, records it, then plays the method's scenario on a thread of its own.
class TestService::Impl::Call : public grpc::ServerGenericBidiReactor {
 public:
  Call(Impl* service, grpc::GenericCallbackServerContext* ctx) : service_(service), ctx_(ctx) {
    record_ = std::make_shared<RecordedCall>();
    record_->path = ctx->method();
    record_->authority = ctx->host();
    for (const auto& [k, v] : ctx->client_metadata())
      record_->metadata.emplace_back(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
    // Only a deadline within a year of now counts; an infinite or farther deadline is recorded as
    // no deadline.
    record_->has_deadline = ctx->deadline() != std::chrono::system_clock::time_point::max() &&
                            ctx->deadline() < std::chrono::system_clock::now() + std::chrono::hours(24 * 365);
    record_->peer = ctx->peer();
    StartRead(&in_);
  }

  // A successful read appends the message bytes and starts the next read. A failed read means the
  // client half-closed or the call was cancelled, and only then is the call recorded and played.
  void OnReadDone(bool ok) override {
    if (ok) {
      std::vector<grpc::Slice> slices;
      in_.Dump(&slices);
      std::string bytes;
      for (const auto& s : slices) bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
      record_->messages.push_back(std::move(bytes));
      in_.Clear();
      StartRead(&in_);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      record_->half_closed = !cancelled_;
    }
    service_->record(record_);
    // play blocks on write completions and delays, so it runs on a driver thread instead of inside
    // this reaction.
    service_->start_driver([this] { play(); });
  }

  // Both completions report through signal, which play awaits. Only one send is outstanding at a
  // time, so a single event slot is enough.
  void OnWriteDone(bool ok) override { signal(ok ? Event::written : Event::failed); }
  void OnSendInitialMetadataDone(bool ok) override { signal(ok ? Event::written : Event::failed); }
  void OnCancel() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    cv_.notify_all();
  }
  void OnDone() override { delete this; }

 private:
  enum class Event { none, written, failed };

  void signal(Event e) {
    std::lock_guard lock(mutex_);
    event_ = e;
    cv_.notify_all();
  }
  // Waits for the next completion and clears the slot for the one after it; returns true only when
  // the send succeeded.
  bool await_event() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return event_ != Event::none; });
    bool ok = event_ == Event::written;
    event_ = Event::none;
    return ok;
  }
  // Waits for the delay; false when the call was cancelled or the service stops meanwhile.
  bool wait(std::chrono::milliseconds delay) {
    // Wakes at least every 50 ms to notice stop, which does not notify cv_; a wake-up from signal
    // or OnCancel just loops. A zero delay returns true at once unless the call is already
    // cancelled or the service is stopping.
    auto until = std::chrono::steady_clock::now() + delay;
    std::unique_lock lock(mutex_);
    while (!cancelled_ && !service_stopping()) {
      if (cv_.wait_until(lock, std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) ==
              std::cv_status::no_timeout)
        continue;
      if (std::chrono::steady_clock::now() >= until) return true;
    }
    return false;
  }
  bool service_stopping() {
    std::lock_guard lock(service_->mutex);
    return service_->stopping;
  }

  static constexpr auto kSettle = std::chrono::milliseconds(200);

  void play() {
    auto sc = service_->find(record_->path);
    // With no scenario, not even a fallback, the call ends with UNIMPLEMENTED.
    if (!sc) {
      Finish(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "no scenario for " + record_->path));
      return;
    }
    // Metadata and compression have to be set before anything is sent; they go out with the
    // explicit initial metadata or with the first message.
    for (const auto& [k, v] : sc->initial_metadata) ctx_->AddInitialMetadata(k, v);
    if (sc->compress) ctx_->set_compression_algorithm(GRPC_COMPRESS_GZIP);
    bool alive = true;
    if (sc->send_initial_metadata) {
      StartSendInitialMetadata();
      alive = await_event();
    }
    for (const auto& m : sc->messages) {
      // Each message waits its own delay, then is written and its completion awaited. A cancel, a
      // stop or a failed write ends the call CANCELLED and skips the remaining messages.
      if (!alive || !wait(m.delay)) {
        alive = false;
        break;
      }
      grpc::Slice slice(m.bytes.data(), m.bytes.size());
      grpc::ByteBuffer out(&slice, 1);
      StartWrite(&out);
      alive = await_event();
    }
    if (alive) alive = wait(sc->finish_delay);
    if (!alive) {
      Finish(grpc::Status::CANCELLED);
      return;
    }
    switch (sc->ending) {
      case Ending::status:
        for (const auto& [k, v] : sc->trailing_metadata) ctx_->AddTrailingMetadata(k, v);
        Finish(grpc::Status(static_cast<grpc::StatusCode>(sc->code), sc->message));
        return;
      case Ending::reset_stream:
        // An abrupt ending must not overtake the messages written before it:
        // give them time to pass the transport and the relay first.
        wait(kSettle);
        ctx_->TryCancel();
        break;
      case Ending::close_connection:
        wait(kSettle);
        // The backend sees the relay's connection, so the peer port is the relay's local port,
        // which names the client connection for the Front to reset.
        if (service_->front) service_->front->close_by_backend_port(port_of_peer(record_->peer));
        break;
      case Ending::hang:
        // Ends only when the call is cancelled or the service stops, or after a day.
        wait(std::chrono::hours(24));
        break;
    }
    // Every ending other than status finishes the call CANCELLED after its action.
    Finish(grpc::Status::CANCELLED);
  }

  Impl* service_;
  grpc::GenericCallbackServerContext* ctx_;
  grpc::ByteBuffer in_;
  std::shared_ptr<RecordedCall> record_;
  std::mutex mutex_;
  std::condition_variable cv_;
  Event event_ = Event::none;
  bool cancelled_ = false;
};

grpc::ServerGenericBidiReactor* TestService::Impl::CreateReactor(grpc::GenericCallbackServerContext* ctx) {
  return new Call(this, ctx);
}

TestService::TestService(ServiceOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  std::uint16_t backend_port = 0;
  // Only grpc mode runs a gRPC server; the other modes pass a backend_port of 0 to the Front.
  if (impl_->options.mode == FrontMode::grpc) {
    std::shared_ptr<grpc::ServerCredentials> creds;
    if (impl_->options.tls) {
      grpc::SslServerCredentialsOptions ssl;
      ssl.pem_key_cert_pairs.push_back(
          {impl_->options.tls->private_key_pem, impl_->options.tls->certificate_chain_pem});
      creds = grpc::SslServerCredentials(ssl);
    } else {
      creds = grpc::InsecureServerCredentials();
    }
    int selected = 0;
    grpc::ServerBuilder builder;
    // Port 0 lets the system choose the port; selected receives it and stays 0 when binding fails.
    builder.AddListeningPort("127.0.0.1:0", creds, &selected);
    builder.RegisterCallbackGenericService(impl_.get());
    // Lifts the default message size limits in both directions, so large padding replies and
    // requests pass.
    builder.SetMaxReceiveMessageSize(INT_MAX);
    builder.SetMaxSendMessageSize(INT_MAX);
    impl_->server = builder.BuildAndStart();
    if (!impl_->server || selected == 0) throw ServiceError("the gRPC server could not start");
    backend_port = static_cast<std::uint16_t>(selected);
  }
  try {
    impl_->front = std::make_unique<detail::Front>(impl_->options.mode, impl_->options.tls, impl_->options.port,
                                                   backend_port);
  } catch (...) {
    // A throwing constructor runs no destructor, so the started server is shut down here at once
    // before the exception is rethrown.
    if (impl_->server) impl_->server->Shutdown(std::chrono::system_clock::now());
    throw;
  }
}

TestService::~TestService() { stop(); }

std::uint16_t TestService::port() const { return impl_->front->port(); }

void TestService::set_scenario(Scenario scenario) {
  std::lock_guard lock(impl_->mutex);
  impl_->scenario = std::move(scenario);
  // Restarting the per-key counts makes the next call of each method get its base entry again.
  impl_->calls_per_key.clear();
}

void TestService::set_method(const std::string& method, MethodScenario scenario) {
  std::lock_guard lock(impl_->mutex);
  impl_->scenario.methods[method] = std::move(scenario);
  // Dropping the method's then list and its count makes this entry answer every later call of that
  // key.
  impl_->scenario.then.erase(method);
  impl_->calls_per_key.erase(method);
}

std::vector<RecordedCall> TestService::calls() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<RecordedCall> out;
  for (const auto& c : impl_->recorded) out.push_back(*c);
  return out;
}

bool TestService::wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // Returns true as soon as at least count calls are recorded and false if the timeout passes
  // first; clear_calls lowers the number seen.
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->recorded.size() >= count; });
}

void TestService::clear_calls() {
  std::lock_guard lock(impl_->mutex);
  // Per-key call counts are kept, so scenario stepping continues across a clear.
  impl_->recorded.clear();
}

void TestService::on_call(std::function<void(const RecordedCall&)> observer) {
  std::lock_guard lock(impl_->mutex);
  impl_->observer = std::move(observer);
}

std::size_t TestService::open_connections() const { return impl_->front->open_connections(); }
std::size_t TestService::accepted_connections() const { return impl_->front->accepted_connections(); }

// Only the first call acts. Shutdown gives running calls a second to end before cancelling them.
// The drivers are joined next, which relies on their wait loops seeing stopping within 50 ms. The
// Front stops only after the drivers, because close_connection playback still uses it, and Wait
// comes last.
void TestService::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return;
    impl_->stopping = true;
  }
  if (impl_->server) impl_->server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
  {
    std::lock_guard lock(impl_->drivers_mutex);
    for (auto& d : impl_->drivers) d.thread.join();
    impl_->drivers.clear();
  }
  impl_->front->stop();
  if (impl_->server) impl_->server->Wait();
}

}  // namespace zud::test
