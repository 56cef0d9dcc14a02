/*
 * Tests the JSON reading and writing of filter trees. The round helper reads a tree as the
 * "filters" member of a request object, with read_filter_json or read_optional_filter_json, and
 * writes it back with write_filter_json, so accepted inputs are compared in their written form. A
 * table of accepted and rejected inputs pins the accepted forms and the normalized output, further
 * tests pin null handling and the nesting limit, and random trees check that writing and reading
 * back give the same tree and the same text.
 */
#include <gtest/gtest.h>

#include <random>

#include "zud/client/filter.hpp"

namespace zud::client {
namespace {

// Reads `tree` as the value of "filters" in a request object, so the levels
// count as they do in a request; returns the written-back text or nothing.
std::optional<std::string> round(std::string_view tree, bool optional = false) {
  // Wrapping puts the filter one level inside an object, so nesting is counted as in a real
  // request.
  const std::string text = std::string(R"({"filters":)") + std::string(tree) + "}";
  json::Reader r(text);
  std::string key;
  std::optional<Filter> f;
  // The reader has to be on the "filters" value, after begin_object and next_member, before the
  // filter itself is read.
  if (!r.begin_object() || !r.next_member(key)) return std::nullopt;
  if (optional) {
    if (!read_optional_filter_json(r, f)) return std::nullopt;
  } else {
    f.emplace();
    if (!read_filter_json(r, *f)) return std::nullopt;
  }
  // A second member or trailing text makes the whole read fail.
  if (r.next_member(key) || !r.finish()) return std::nullopt;
  // Marks a null accepted by the optional reader; no written filter can look like it.
  if (!f) return std::string("<none>");
  json::Buffer out;
  write_filter_json(*f, out);
  return std::string(out.view());
}

// One row of the read-and-write table.
struct Case {
  const char* in;
  const char* out;  // nullptr: rejected
};

TEST(FilterTree, ReadAndWriteBack) {
  // Output is normalized: type comes first, unknown keys and a Borehole classification are
  // dropped, numbers are written as doubles (100 as 100.0, 0.000001 as 1e-6, -0.0 kept), and an
  // operator may be given as a one-key object whose value is null or empty. Inside a list,
  // whole-number type tags work: 3 is And, 4 is Or and 0 is Length. Rejected are wrong case,
  // duplicate keys, non-finite or non-number values, and tags written as 3.0, 3e0, -0 or 5.
  const Case cases[] = {
      {R"({"type":"And","filters":[]})", R"({"type":"And","filters":[]})"},
      {R"({"type":"Or","filters":[]})", R"({"type":"Or","filters":[]})"},
      {R"({"value":100,"operator":">=","type":"Length"})", R"({"type":"Length","value":100.0,"operator":">="})"},
      {R"({"type":"Length","value":5,"operator":"=","extra":{"x":[1]}})",
       R"({"type":"Length","value":5.0,"operator":"="})"},
      {R"({"type":"Length","value":1e2,"operator":"<"})", R"({"type":"Length","value":100.0,"operator":"<"})"},
      {R"({"type":"Length","value":0.000001,"operator":"<"})", R"({"type":"Length","value":1e-6,"operator":"<"})"},
      {R"({"type":"Length","value":-0.0,"operator":">"})", R"({"type":"Length","value":-0.0,"operator":">"})"},
      {R"(["Length",5,"<="])", R"({"type":"Length","value":5.0,"operator":"<="})"},
      {R"({"type":"Length","value":5,"operator":{"!=":null}})", R"({"type":"Length","value":5.0,"operator":"!="})"},
      {R"({"type":"Length","value":5,"operator":{"<":{}}})", R"({"type":"Length","value":5.0,"operator":"<"})"},
      {R"({"type":"Borehole","search":"x","operator":"equals","lang_id":"de","classification":"lithography"})",
       R"({"type":"Borehole","search":"x","operator":"equals","lang_id":"de"})"},
      {R"(["Layer","s",{"lithography":null},"contains","en"])",
       R"({"type":"Layer","search":"s","classification":"lithography","operator":"contains","lang_id":"en"})"},
      {R"({"type":"Layer","value":3,"search":"a\"\t\u0001\u001f\u00e9\/","classification":"stratigraphy","operator":"contains","lang_id":""})",
       "{\"type\":\"Layer\",\"search\":\"a\\\"\\t\\u0001\\u001f\xc3\xa9/\",\"classification\":\"stratigraphy\","
       "\"operator\":\"contains\",\"lang_id\":\"\"}"},
      {R"({"type":"Or","filters":[{"type":3,"filters":[]},[4,[]],[0,1,"="],{"type":"\u004Cength","value":2,"operator":"!="}]})",
       R"({"type":"Or","filters":[{"type":"And","filters":[]},{"type":"Or","filters":[]},{"type":"Length","value":1.0,"operator":"="},{"type":"Length","value":2.0,"operator":"!="}]})"},
      // rejected
      {R"({"type":"length","value":5,"operator":"="})", nullptr},
      {R"({"type":"Length","value":5,"operator":"=="})", nullptr},
      {R"({"type":"Layer","search":"","classification":"lithology","operator":"contains","lang_id":""})", nullptr},
      {R"({"type":"Layer","search":"","classification":"stratigraphy","operator":"=","lang_id":""})", nullptr},
      {R"({"type":"Borehole","search":"","operator":"=","lang_id":""})", nullptr},
      {R"({"type":"Length","value":5,"operator":"contains"})", nullptr},
      {R"({"type":"Length","value":"5","operator":"="})", nullptr},
      {R"({"type":"Length","value":null,"operator":"="})", nullptr},
      {R"({"type":"Length","value":1e400,"operator":"="})", nullptr},
      {R"({"type":"Length","value":5})", nullptr},
      {R"({"type":"Length","value":5,"value":5,"operator":"="})", nullptr},
      {R"({"type":"Length","type":"Length","value":5,"operator":"="})", nullptr},
      {R"({"value":5,"operator":"="})", nullptr},
      {R"(["Length",5,"<=",1])", nullptr},
      {R"(["Length",5])", nullptr},
      {R"([])", nullptr},
      {R"({"type":"Length","value":5,"operator":{"!=":null,"=":null}})", nullptr},
      {R"({"type":"Length","value":5,"operator":{"!=":1}})", nullptr},
      {R"({"type":"Length","value":5,"operator":{"!=":[]}})", nullptr},
      {R"({"type":"Length","value":5,"operator":{}})", nullptr},
      {R"({"type":"Length","value":5,"operator":["="]})", nullptr},
      {R"({"type":"Length","value":5,"operator":0})", nullptr},
      {R"({"type":3,"filters":[]})", nullptr},  // integer tags only inside a list
      {R"([3,[]])", nullptr},
      {R"({"type":"And","filters":[{"type":5,"filters":[]}]})", nullptr},
      {R"({"type":"And","filters":[{"type":-0,"filters":[]}]})", nullptr},
      {R"({"type":"And","filters":[{"type":3.0,"filters":[]}]})", nullptr},
      {R"({"type":"And","filters":[{"type":3e0,"filters":[]}]})", nullptr},
      {R"({"type":"And","filters":[{"type":true,"filters":[]}]})", nullptr},
      {R"({"type":"And","filters":[{"type":null,"filters":[]}]})", nullptr},
      {R"({"type":"And","filters":null})", nullptr},
      {R"({"type":"And","filters":{}})", nullptr},
      {R"({"type":"And","filters":["And"]})", nullptr},
      {R"({"type":"And","filters":[null]})", nullptr},
      {R"("Length")", nullptr},
      {R"(null)", nullptr},
      {R"(5)", nullptr},
  };
  // A rejected row that was still accepted prints the text it was written back as.
  for (const auto& c : cases) {
    const auto got = round(c.in);
    if (c.out == nullptr) {
      EXPECT_FALSE(got) << c.in << " -> " << got.value_or("");
    } else {
      EXPECT_EQ(got, std::optional<std::string>(c.out)) << c.in;
    }
  }
}

// The optional reader takes null, even after leading whitespace, as no filter; a cut-off "nul"
// fails, and the plain reader refuses null.
TEST(FilterTree, OptionalFilterTakesNull) {
  EXPECT_EQ(round(" null", true), "<none>");
  EXPECT_FALSE(round("nul", true));
  EXPECT_FALSE(round("null"));
  EXPECT_EQ(round(R"(["And",[]])", true), R"({"type":"And","filters":[]})");
}

// Wraps innermost in depth-1 And filters, so it becomes the depth-th nested filter: chain(3, x) is
// And[And[x]].
std::string chain(int depth, const std::string& innermost) {
  std::string s;
  for (int i = 1; i < depth; ++i) s += R"({"type":"And","filters":[)";
  s += innermost;
  for (int i = 1; i < depth; ++i) s += "]}";
  return s;
}

// Counting JSON levels with the request object as level 1: 62 And wrappers add 124 levels and the
// leaf makes 126. 127 levels are accepted and 128 rejected, so 64 filters fail, and so does an And
// at depth 63 that holds a leaf.
TEST(FilterTree, DepthLimitIs63Filters) {
  const std::string leaf = R"({"type":"Length","value":1,"operator":"="})";
  EXPECT_TRUE(round(chain(63, leaf)));
  EXPECT_FALSE(round(chain(64, leaf)));
  EXPECT_TRUE(round(chain(63, R"({"type":"And","filters":[]})")));
  EXPECT_FALSE(round(chain(63, R"({"type":"And","filters":[)" + leaf + "]}")));
  // An operator in object form opens one more level: at depth 63 it is the
  // 127th, and an empty object under its key the 128th.
  EXPECT_TRUE(round(chain(63, R"({"type":"Length","value":1,"operator":{"=":null}})")));
  EXPECT_FALSE(round(chain(63, R"({"type":"Length","value":1,"operator":{"=":{}}})")));
  // Unknown keys inside a filter are buffered and count too.
  EXPECT_TRUE(round(chain(63, R"({"type":"Length","value":1,"operator":"=","x":[]})")));
  EXPECT_FALSE(round(chain(63, R"({"type":"Length","value":1,"operator":"=","x":[[]]})")));
}

// Random trees: writing, reading and writing again gives the same tree and
// the same text.
Filter random_tree(std::mt19937& rng, int depth) {
  std::uniform_int_distribution<int> pick(0, depth > 5 ? 2 : 4);
  // The texts cover escaping cases: empty, quote and backslash, control characters, multibyte
  // UTF-8 and a slash.
  const char* texts[] = {"", "a", "\"q\"\\", "\t\n\x01\x1f", "\xc3\xa9\xe2\x82\xac", "/"};
  auto text = [&] { return std::string(texts[rng() % 6]); };
  // The numbers include signed zero, the smallest subnormal and the most negative finite double,
  // to check that the written form reads back exactly.
  const double numbers[] = {0.0, -0.0, 0.1, 5, 1e16, 1e-6, 5e-324, -1.7976931348623157e308, 123.456};
  Filter f;
  switch (pick(rng)) {
    case 0: {
      // Half the time a fixed edge value is used, otherwise a uniform random double in ±1e6.
      const double v = rng() % 2 ? numbers[rng() % 9] : std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
      // rng() % 6 picks one of six operator values; the other enums are picked from two values
      // each.
      f.node = filter::Length{v, static_cast<ComparisonOperator>(rng() % 6)};
      break;
    }
    case 1:
      f.node = filter::Layer{text(), static_cast<Classification>(rng() % 2), static_cast<SearchOperator>(rng() % 2),
                             text()};
      break;
    case 2: f.node = filter::Borehole{text(), static_cast<SearchOperator>(rng() % 2), text()}; break;
    default: {
      std::vector<Filter> children;
      const int n = static_cast<int>(rng() % 4);
      for (int i = 0; i < n; ++i) children.push_back(random_tree(rng, depth + 1));
      if (rng() % 2)
        f.node = filter::And{std::move(children)};
      else
        f.node = filter::Or{std::move(children)};
    }
  }
  return f;
}

TEST(FilterTree, WriteReadRoundTripProperty) {
  // A fixed seed makes every run produce the same 2000 trees.
  std::mt19937 rng(20240611);
  for (int i = 0; i < 2000; ++i) {
    const Filter tree = random_tree(rng, 0);
    json::Buffer first;
    write_filter_json(tree, first);
    // The written text is read back directly; the tree must match, and writing it again must give
    // identical bytes.
    const auto back = read_filter_text(first.view());
    ASSERT_TRUE(back) << first.view();
    EXPECT_EQ(*back, tree) << first.view();
    json::Buffer second;
    write_filter_json(*back, second);
    EXPECT_EQ(second.view(), first.view());
  }
}

}  // namespace
}  // namespace zud::client
