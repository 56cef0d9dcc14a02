// The gRPC call layer over a channel service that answers without a
// connection.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "stream_state.hpp"
#include "zar_ovadevi_zizezi/channel.hpp"
#include "zar_ovadevi_zizezi/grpc.hpp"
#include "zar_ovadevi_zizezi/runtime.hpp"

namespace net = zar_ovadevi_zizezi;

namespace {

constexpr const char* kStreamPath = "/zud_adevoded.BoreholeService/ListBoreholes";

// A channel service whose calls are answered at once by a prepared response:
// headers, one message "m", then the end of the body without trailers, as
// when a proxy cuts the response short.
class CutShortService final : public net::ChannelService {
 public:
  explicit CutShortService(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}
  boost::asio::awaitable<std::optional<net::Report>> poll_ready() override { co_return std::nullopt; }
  net::ResponseStream call(net::HttpRequest request) override {
    auto state = std::make_shared<net::detail::StreamState>(executor_, std::move(request));
    state->deliver_head(net::ResponseHead{200, {{"content-type", "application/grpc"}}, false});
    const std::string frame = net::frame_message("m");
    state->deliver_data(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    state->deliver_end({});
    return net::ResponseStream(std::move(state));
  }
  std::unique_ptr<net::ChannelService> clone_box() const override {
    return std::make_unique<CutShortService>(executor_);
  }

 private:
  boost::asio::any_io_executor executor_;
};

TEST(GrpcCallLayer, ABodyEndingWithoutAFinalStatusIsAMissingTrailer) {
  auto runtime = net::Runtime::create(1).value();
  CutShortService service(runtime->executor());
  std::vector<std::string> got;
  auto status = net::run_on_runtime(
      *runtime, net::grpc_server_streaming(service, net::GrpcRequest{kStreamPath, {}, {}},
                                           [&](std::string&& m) -> std::optional<net::Status> {
                                             got.push_back(std::move(m));
                                             return std::nullopt;
                                           }));
  EXPECT_EQ(got, std::vector<std::string>{"m"});
  EXPECT_EQ(status.code, net::StatusCode::Unknown);
  EXPECT_EQ(status.message,
            "protocol error: missing grpc-status trailer, stream was terminated without a final status (possible "
            "truncation by a proxy or load balancer)");
}

}  // namespace
