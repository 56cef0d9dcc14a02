// A small gRPC server for the channel tests: TLS with a certificate made by
// the openssl command, answering every path from a per-path script of raw
// messages and a final status, and recording what each call received.
#pragma once

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/security/server_credentials.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace channel_test {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A temporary directory with a CA and a server certificate for localhost and 127.0.0.1.
struct Pki {
  std::string dir;
  // These hold file paths inside dir, not PEM contents, and are passed as such (for example as
  // cert_file).
  std::string ca_pem, server_pem, server_key, other_ca_pem;

  Pki() {
    // Must be a writable array because mkdtemp replaces the XXXXXX in place.
    char tmpl[] = "/tmp/zud-channel-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    dir = tmpl;
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem "
        "-subj /CN=test-ca -days 2");
    // A second self-signed CA that signs nothing in this constructor.
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout other.key -out other.pem "
        "-subj /CN=other-ca -days 2");
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.csr "
        "-subj /CN=localhost");
    std::ofstream(dir + "/ext.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    run("openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf");
    ca_pem = dir + "/ca.pem";
    other_ca_pem = dir + "/other.pem";
    server_pem = dir + "/server.pem";
    server_key = dir + "/server.key";
  }
  // Removes the directory and everything in it.
  ~Pki() { std::system(("rm -rf '" + dir + "'").c_str()); }

  void run(const std::string& cmd) const {
    // Each command runs inside dir, so relative file names land there. Output is discarded, and a
    // nonzero exit throws with the command text.
    const std::string full = "cd '" + dir + "' && " + cmd + " >/dev/null 2>&1";
    if (std::system(full.c_str()) != 0) throw std::runtime_error("failed: " + cmd);
  }
};

// What one call answers: messages sent in order, then the final code and message, with trailers
// attached to the final status.
struct Script {
  std::vector<std::string> messages;  // raw message bytes, sent in order
  grpc::StatusCode code = grpc::StatusCode::OK;
  std::string message;
  std::vector<std::pair<std::string, std::string>> trailers;
};

// One record per call: its path, client metadata and first request message.
struct Received {
  std::string path;
  std::multimap<std::string, std::string> metadata;
  std::string request;
};

class MiniServer {
 public:
  explicit MiniServer(const Pki& pki) {
    grpc::SslServerCredentialsOptions ssl;
    ssl.pem_key_cert_pairs.push_back({read_file(pki.server_key), read_file(pki.server_pem)});
    grpc::ServerBuilder builder;
    // Port 0 lets the operating system choose; port_ is filled in by BuildAndStart.
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(ssl), &port_);
    builder.RegisterCallbackGenericService(&service_);
    builder.SetMaxSendMessageSize(64 * 1024 * 1024);
    server_ = builder.BuildAndStart();
    if (!server_ || port_ == 0) throw std::runtime_error("test server did not start");
    service_.owner = this;
  }
  ~MiniServer() { stop(); }
  void stop() {
    if (server_) {
      // A deadline of now cancels pending calls instead of waiting for them to end.
      server_->Shutdown(std::chrono::system_clock::now());
      server_.reset();
    }
  }

  int port() const { return port_; }
  void script(const std::string& path, Script s) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier script for the path. Only calls whose first read completes afterwards
    // see it, because each reactor copies its script at that moment.
    scripts_[path] = std::move(s);
  }
  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so callers can inspect it while calls continue.
    return received_;
  }

 private:
  // One reactor per call. It reads only the first request message, then answers from the script;
  // later client messages are not read.
  class Reactor : public grpc::ServerGenericBidiReactor {
   public:
    Reactor(MiniServer* owner, grpc::GenericCallbackServerContext* ctx) : owner_(owner), ctx_(ctx) {
      StartRead(&in_);
    }
    // ok is false when the client closed its side without sending a message. The path and metadata
    // are still recorded, with an empty request.
    void OnReadDone(bool ok) override {
      Received r;
      r.path = ctx_->method();
      for (const auto& [k, v] : ctx_->client_metadata()) r.metadata.emplace(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
      if (ok) {
        std::vector<grpc::Slice> slices;
        (void)in_.Dump(&slices);
        for (auto& s : slices) r.request.append(reinterpret_cast<const char*>(s.begin()), s.size());
      }
      {
        std::lock_guard lock(owner_->mutex_);
        auto it = owner_->scripts_.find(r.path);
        // The script is copied so later script() calls don't alter a running call. An unknown path
        // finishes with UNIMPLEMENTED and no messages.
        if (it != owner_->scripts_.end()) script_ = it->second;
        else script_.code = grpc::StatusCode::UNIMPLEMENTED;
        owner_->received_.push_back(std::move(r));
      }
      // Trailers are set before any write, so they go out with Finish.
      for (const auto& [k, v] : script_.trailers) ctx_->AddTrailingMetadata(k, v);
      next();
    }
    void OnWriteDone(bool ok) override {
      if (!ok) {
        // A failed write ends the call as CANCELLED instead of sending more.
        Finish(grpc::Status(grpc::StatusCode::CANCELLED, "write failed"));
        return;
      }
      next();
    }
    // Gets its result by deleting itself once gRPC reports the call finished; nothing else owns
    // the reactor.
    void OnDone() override { delete this; }

   private:
    // Writes one message per step, each following step being triggered by OnWriteDone. With two
    // messages: write [0], done, write [1], done, then Finish with the scripted status.
    void next() {
      if (index_ < script_.messages.size()) {
        const std::string& m = script_.messages[index_++];
        grpc::Slice slice(m.data(), m.size());
        // out_ is a member because the buffer must outlive the asynchronous write.
        out_ = grpc::ByteBuffer(&slice, 1);
        StartWrite(&out_);
        return;
      }
      Finish(grpc::Status(script_.code, script_.message));
    }
    MiniServer* owner_;
    grpc::GenericCallbackServerContext* ctx_;
    grpc::ByteBuffer in_, out_;
    Script script_;
    std::size_t index_ = 0;
  };

  struct Service : grpc::CallbackGenericService {
    MiniServer* owner = nullptr;
    // Creates a reactor for every incoming call, whatever its method path.
    grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override {
      return new Reactor(owner, ctx);
    }
  };

  Service service_;
  int port_ = 0;
  std::unique_ptr<grpc::Server> server_;
  mutable std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  std::vector<Received> received_;
};

}  // namespace channel_test
