// A server stream of 4 MiB (64 messages of 64 KiB) from the local test
// service over plain HTTP/2: our channel and call layer against the gRPC C++
// client on the same service, in the same run.
#include <benchmark/benchmark.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

#include "zar_ovadevi_zizezi/channel.hpp"
#include "zar_ovadevi_zizezi/grpc.hpp"
#include "zud_test_service/test_service.hpp"

namespace net = zar_ovadevi_zizezi;

namespace {

// Full method path in "/package.Service/Method" form, sent by both clients; the service registers
// the same method under its short name "ListBoreholes".
constexpr const char* kPath = "/zud_adevoded.BoreholeService/ListBoreholes";
constexpr int kMessages = 64;
constexpr std::size_t kMessageSize = 64 * 1024;

// The service is created once per process on first use and never deleted, so both benchmarks
// stream from the same port and the same scenario. Initialization of the function-local static is
// thread-safe.
zud::test::TestService& service() {
  static zud::test::TestService* s = [] {
    auto* svc = new zud::test::TestService(zud::test::ServiceOptions{});
    zud::test::MethodScenario scenario;
    // 64 messages of 64 KiB each, so every call streams 4 MiB in total.
    for (int i = 0; i < kMessages; ++i) scenario.messages.push_back({zud::test::padding_message(kMessageSize), {}});
    svc->set_method("ListBoreholes", scenario);
    return svc;
  }();
  return *s;
}

void BM_OurChannelStream(benchmark::State& state) {
  auto runtime = net::Runtime::create().value();
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(service().port());
  // Channel creation runs on the runtime. On failure the benchmark is skipped with the whole error
  // chain, and no iteration runs.
  auto channel = net::run_on_runtime(*runtime, net::create_endpoint_channel(runtime, endpoint));
  if (!channel) {
    state.SkipWithError(channel.report().chain_text().c_str());
    return;
  }
  net::DirectChannel direct(std::move(channel).value());
  // Summed over all iterations, so SetBytesProcessed gives total throughput rather than the bytes
  // of one call.
  std::size_t bytes = 0;
  for (auto _ : state) {
    // One iteration is one complete server-streaming call with an empty request. The callback only
    // counts message sizes, so nothing is kept per message.
    auto status = net::run_on_runtime(*runtime, net::grpc_server_streaming(direct, net::GrpcRequest{kPath, {}, {}},
                                                                           [&](std::string&& m) -> std::optional<net::Status> {
                                                                             bytes += m.size();
                                                                             return std::nullopt;
                                                                           }));
    if (status.code != net::StatusCode::Ok) state.SkipWithError(status.message.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
// Real time is measured because the work runs on runtime and network threads, whose time the main
// thread's CPU time would not include.
BENCHMARK(BM_OurChannelStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrpcCppStream(benchmark::State& state) {
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(4 * 1024 * 1024);
  auto channel = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(service().port()),
                                           grpc::InsecureChannelCredentials(), args);
  // The generic stub hands back raw byte buffers without protobuf parsing, which matches our
  // callback receiving plain strings.
  grpc::GenericStub stub(channel);
  grpc::CompletionQueue cq;
  std::size_t bytes = 0;
  // Every operation uses a null tag and only one is pending at a time, so the next queue event
  // always belongs to the operation just started. The result is that event's ok flag.
  auto wait = [&cq] {
    void* tag;
    bool ok = false;
    cq.Next(&tag, &ok);
    return ok;
  };
  for (auto _ : state) {
    grpc::ClientContext ctx;
    auto call = stub.PrepareCall(&ctx, kPath, &cq);
    call->StartCall(nullptr);
    wait();
    grpc::Slice empty;
    // One empty slice gives a zero-length request, which is the same empty request our client
    // sends.
    grpc::ByteBuffer request(&empty, 1);
    call->WriteLast(request, grpc::WriteOptions(), nullptr);
    wait();
    grpc::ByteBuffer message;
    for (;;) {
      call->Read(&message, nullptr);
      // ok turns false once no more messages arrive. Only then is Finish issued to collect the
      // final status.
      if (!wait()) break;
      bytes += message.Length();
    }
    grpc::Status status;
    call->Finish(&status, nullptr);
    wait();
    if (!status.ok()) state.SkipWithError(status.error_message().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  // A completion queue must be shut down and drained until Next returns false before it is
  // destroyed.
  cq.Shutdown();
  void* tag;
  bool ok;
  while (cq.Next(&tag, &ok)) {
  }
}
BENCHMARK(BM_GrpcCppStream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
