// The runtime that channels run on: waiting for it from one of its own
// workers is a fault, and so is any wait after its shutdown.
#include <gtest/gtest.h>

#include <future>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>

#include "zar_ovadevi_zizezi/runtime.hpp"

namespace net = zar_ovadevi_zizezi;

namespace {

TEST(RuntimeTest, BlockingFromAWorkerThreadIsAFault) {
  auto runtime = net::Runtime::create(1).value();
  std::promise<bool> faulted;
  boost::asio::post(runtime->context(), [&] {
    try {
      net::run_on_runtime(*runtime, []() -> boost::asio::awaitable<int> { co_return 1; }());
      faulted.set_value(false);
    } catch (const net::RuntimeFault&) {
      faulted.set_value(true);
    }
  });
  EXPECT_TRUE(faulted.get_future().get());
  EXPECT_EQ(net::run_on_runtime(*runtime, []() -> boost::asio::awaitable<int> { co_return 7; }()), 7);
  runtime->shutdown();
  EXPECT_THROW(net::run_on_runtime(*runtime, []() -> boost::asio::awaitable<int> { co_return 1; }()),
               net::RuntimeFault);
}

}  // namespace
