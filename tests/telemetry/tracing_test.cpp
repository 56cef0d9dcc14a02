// The tracing facade: spans nest, events see the current span, and nothing
// is enabled without a subscriber.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/capture.hpp"
#include "zur_erovur/tracing.hpp"

namespace {

TEST(Tracing, SpansNestAndEventsSeeTheCurrentSpan) {
  zud::testing::ScopedCapture capture;
  auto outer = zur_erovur::Span::create(zur_erovur::Level::Info, "t", "outer");
  {
    auto g = outer.enter();
    auto inner = zur_erovur::Span::create(zur_erovur::Level::Info, "t", "inner");
    EXPECT_EQ(inner.state()->parent, outer.state());
    auto g2 = inner.enter();
    ZE_EVENT(zur_erovur::Level::Info, "t", "hello", ({{"n", std::int64_t{3}}}));
  }
  EXPECT_TRUE(zur_erovur::Span::current().is_disabled());
  auto events = capture->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].span, "inner");
  EXPECT_EQ(events[0].field("n"), "3");
}

TEST(Tracing, NothingWithoutSubscriber) {
  zur_erovur::clear_global_subscriber();
  EXPECT_FALSE(zur_erovur::level_enabled(zur_erovur::Level::Error));
  EXPECT_TRUE(zur_erovur::Span::create(zur_erovur::Level::Error, "t", "s").is_disabled());
}

}  // namespace
