/*
 * Tests the directive parser and EnvFilter in-process. A table of directive strings is checked for
 * target, span, field count and level. Further tests cover the error-level fallback when every
 * directive fails, later directives replacing earlier ones, the span scope stack that belongs to
 * one filter object and one thread, whole-value regex matching of span fields, and Unicode
 * lowercasing.
 */
#include <gtest/gtest.h>

#include <thread>

#include "opentelemetry_helper/env_text.hpp"
#include "zur_erovur/env_filter.hpp"

using namespace zur_erovur;

namespace {

// One table row. When ok is false, only the presence of an error message is checked and the other
// columns are ignored.
struct ParseCase {
  std::string text;
  bool ok;
  std::optional<std::string> target;
  std::optional<std::string> span;
  std::size_t fields;
  LevelFilter level;
};

// The level column follows the rows themselves: info is 3 and debug is 4. A bare target ("a-b"),
// an empty level after "=" ("t=") and a directive with only a field ("[{user}]") all give 5. A
// level above 5 or an unknown word is rejected.
TEST(DirectiveParser, Table) {
  const ParseCase cases[] = {
      {"info", true, {}, {}, 0, 3},
      {"0", true, {}, {}, 0, 0},
      {"5", true, {}, {}, 0, 5},
      {"my_crate::net=warn", true, "my_crate::net", {}, 0, 2},
      {"a-b", true, "a-b", {}, 0, 5},
      {"t=", true, "t", {}, 0, 5},
      {"[new]=info", true, {}, "new", 0, 3},
      {"t[s{id=4\\d+}]=debug", true, "t", "s", 1, 4},
      {"[{user}]", true, {}, {}, 1, 5},
      {"t=6", false, {}, {}, 0, 0},
      {"t=verbose", false, {}, {}, 0, 0},
      {"=info", false, {}, {}, 0, 0},
      {"[unclosed=info", false, {}, {}, 0, 0},
      {"[s{a=(}]", false, {}, {}, 0, 0},
      {"t info", false, {}, {}, 0, 0},
      // Field patterns that crashed or stalled a recursive regex engine: deep
      // nesting compiles, back-references and look-arounds are refused.
      {"[s{a=" + std::string(20000, '(') + "x" + std::string(20000, ')') + "}]", true, {}, "s", 1, 5},
      {"[s{a=(a)\\99999999999999999999}]", false, {}, {}, 0, 0},
      {"[s{a=(a)\\1}]", false, {}, {}, 0, 0},
      {"[s{a=(?=a)a}]", false, {}, {}, 0, 0},
      {"[s{a=((a{1000}){1000}){1000}}]", false, {}, {}, 0, 0},
  };
  for (const auto& c : cases) {
    std::string error;
    auto d = parse_directive(c.text, error);
    // An ASSERT here ends the whole test at the first row whose success differs, printing that
    // row's text and the parser's error.
    ASSERT_EQ(d.has_value(), c.ok) << c.text << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(d->target, c.target) << c.text;
    EXPECT_EQ(d->span, c.span) << c.text;
    EXPECT_EQ(d->fields.size(), c.fields) << c.text;
    EXPECT_EQ(d->level, c.level) << c.text;
  }
}

// "bad=level,," reports only the one non-empty invalid piece to the callback. With no valid
// directive left, the filter falls back to level 1, so Error passes and Warn does not.
TEST(EnvFilter, ErrorDefaultWhenNothingValidRemains) {
  std::vector<std::string> reported;
  auto f = EnvFilter::from_directives("bad=level,,", [&](std::string_view p, std::string_view) {
    reported.emplace_back(p);
  });
  EXPECT_EQ(reported, std::vector<std::string>{"bad=level"});
  EXPECT_EQ(f.max_level(), 1);
  EXPECT_TRUE(f.enabled({Level::Error, "any", {}}));
  EXPECT_FALSE(f.enabled({Level::Warn, "any", {}}));
}

TEST(EnvFilter, OffDisablesEverything) {
  auto f = EnvFilter::from_directives("off", nullptr);
  EXPECT_EQ(f.max_level(), 0);
  EXPECT_FALSE(f.enabled({Level::Error, "any", {}}));
}

// Both directives name the same target, and the later warn replaces trace rather than the more
// verbose one being kept.
TEST(EnvFilter, LaterDirectiveForTheSameTargetWins) {
  auto f = EnvFilter::from_directives("t=trace,t=warn", nullptr);
  EXPECT_TRUE(f.enabled({Level::Warn, "t", {}}));
  EXPECT_FALSE(f.enabled({Level::Info, "t", {}}));
}

// on_new_span only returns the span's scope level. It takes effect after enter_scope, and only on
// filter a and the calling thread. The copy b and a new thread still see the base filter, and
// exit_scope removes the level again.
TEST(EnvFilter, SpanScopeIsPerFilterAndPerThread) {
  auto a = EnvFilter::from_directives("[op]=debug", nullptr);
  auto b = a.copy();
  Metadata span{Level::Info, "t", "op"};
  auto decision = a.on_new_span(span, {});
  ASSERT_TRUE(decision.record);
  ASSERT_EQ(decision.scope, LevelFilter{4});
  Metadata debug_event{Level::Debug, "t", {}};
  EXPECT_FALSE(a.enabled(debug_event));
  a.enter_scope(*decision.scope);
  EXPECT_TRUE(a.enabled(debug_event));
  EXPECT_FALSE(b.enabled(debug_event));
  bool other_thread = true;
  // The lambda captures other_thread by reference, and join completes before the value is read.
  std::thread([&] { other_thread = a.enabled(debug_event); }).join();
  EXPECT_FALSE(other_thread);
  a.exit_scope();
  EXPECT_FALSE(a.enabled(debug_event));
}

// The pattern "1." must match the entire value. "12" matches, "123" does not, and a span without
// an "id" field gets no scope. The integer 17 is matched through its text "17".
TEST(EnvFilter, FieldValuesMatchWholeValueAsRegex) {
  auto f = EnvFilter::from_directives("[op{id=1.}]=trace", nullptr);
  Metadata span{Level::Info, "t", "op"};
  EXPECT_EQ(f.on_new_span(span, {{"id", std::string("12")}}).scope, LevelFilter{5});
  EXPECT_EQ(f.on_new_span(span, {{"id", std::string("123")}}).scope, std::nullopt);
  EXPECT_EQ(f.on_new_span(span, {{"other", std::string("12")}}).scope, std::nullopt);
  EXPECT_EQ(f.on_new_span(span, {{"id", std::int64_t{17}}}).scope, LevelFilter{5});

  // 20000 nested groups around "a|b" still compile. The whole-value rule means "b" matches and
  // "ab" does not.
  auto deep = EnvFilter::from_directives("[op{id=" + std::string(20000, '(') + "a|b" + std::string(20000, ')') + "}]=trace",
                                         nullptr);
  EXPECT_EQ(deep.on_new_span(span, {{"id", std::string("b")}}).scope, LevelFilter{5});
  EXPECT_EQ(deep.on_new_span(span, {{"id", std::string("ab")}}).scope, std::nullopt);
  // Linear time: a pattern that backtracking engines take exponential time on.
  auto nested = EnvFilter::from_directives("[op{id=(a*)*(a*)*(a*)*b}]=trace", nullptr);
  // 100000 'a' characters with no final 'b' must give no match, and the test relies on this
  // finishing promptly.
  EXPECT_EQ(nested.on_new_span(span, {{"id", std::string(100000, 'a')}}).scope, std::nullopt);
}

// The lowercasing works on code points, not bytes. Accented Latin, Greek and Cyrillic letters
// change, a final capital sigma becomes the final form, and İ becomes a longer two-code-point
// sequence.
TEST(Lowercase, FullUnicode) {
  EXPECT_EQ(unicode_lowercase("INFO,Zud=DEBUG"), "info,zud=debug");
  EXPECT_EQ(unicode_lowercase("ÄÖÜ ÉÈ"), "äöü éè");
  EXPECT_EQ(unicode_lowercase("ΣΑΣ"), "σας");
  EXPECT_EQ(unicode_lowercase("İ"), "i\xcc\x87");
  EXPECT_EQ(unicode_lowercase("ДОБРО"), "добро");
  EXPECT_EQ(unicode_lowercase("A\xe2\x82" "B\xff"), "a\xef\xbf\xbd" "b\xef\xbf\xbd");  // one U+FFFD per ill-formed part
}

}  // namespace
