// The string escaper's word-at-a-time scans against a plain byte-by-byte
// escaper: every byte class at every position relative to word boundaries,
// at every alignment, and random strings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "zud/json/escape.hpp"

namespace zud::json {
namespace {

std::string reference_escape(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char u[8];
          std::snprintf(u, sizeof u, "\\u%04x", c);
          out += u;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::size_t reference_find(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\') return i;
  }
  return text.size();
}

using CopyClean = std::size_t (*)(const char*, std::size_t, char*) noexcept;

const std::vector<std::pair<const char*, CopyClean>> kVariants = {
    {"chosen", detail::copy_clean_prefix},
    {"portable", detail::copy_clean_prefix_portable},
#if defined(__SSE2__)
    {"sse2", detail::copy_clean_prefix_sse2},
#endif
};

// Each scan variant and the whole escaper agree with the reference; the text
// is placed at `offset` in a larger block so that loads start at every alignment.
void expect_same(const std::string& text, std::size_t offset = 0) {
  std::string block(offset, 'x');
  block += text;
  block += "\"\x01";  // bytes needing escapes just past the end must not be seen
  const char* p = block.data() + offset;
  const std::size_t want = reference_find(text);
  for (const auto& [name, copy_clean] : kVariants) {
    std::string dst(text.size() + 8, '#');
    ASSERT_EQ(copy_clean(p, text.size(), dst.data()), want) << name << " " << testing::PrintToString(text);
    ASSERT_EQ(dst.substr(0, want), text.substr(0, want)) << name << " " << testing::PrintToString(text);
    ASSERT_EQ(dst.substr(text.size()), "########") << name << " wrote past the end";
  }

  // After existing content, into a buffer with room and into one that must grow.
  for (const std::size_t capacity : {std::size_t{1}, std::size_t{4096}}) {
    Buffer out(capacity);
    out.append("[", 1);
    append_json_string(out, std::string_view(p, text.size()));
    ASSERT_EQ(out.view(), "[" + reference_escape(text)) << capacity << " " << testing::PrintToString(text);
  }
}

// Bytes that need an escape and their neighbours in value, with and without the high bit.
const std::vector<char> kProbes = {
    '\0', '\x01', '\b', '\t', '\n', '\f', '\r', '\x1f', ' ', '!', '"', '#', '[', '\\', ']', '/', '\x7f',
    '\x80', '\x9f', '\xa0', '\xa2', '\xdc', '\xc3', '\xff',
};

TEST(Escape, EveryByteClassAtEveryPositionAndAlignment) {
  for (std::size_t length = 1; length <= 66; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char probe : kProbes) {
        std::string text(length, 'a');
        text[at] = probe;
        for (std::size_t offset = 0; offset < 16; offset += 5) expect_same(text, offset);
        // A second byte that needs an escape later on: the first one is found.
        if (at + 1 < length) {
          text[length - 1] = '\\';
          expect_same(text);
        }
        // Bytes with the high bit set before it must not hide it, nor mark anything themselves.
        std::string high(length, '\xe2');
        high[at] = probe;
        expect_same(high, 3);
        if (HasFailure()) return;
      }
    }
  }
}

TEST(Escape, EveryByteValueAlone) {
  for (int c = 0; c < 256; ++c) {
    expect_same(std::string(1, static_cast<char>(c)));
    expect_same(std::string(17, static_cast<char>(c)));
    expect_same("0123456789abcdefghij" + std::string(1, static_cast<char>(c)));
  }
  expect_same("");
  Buffer out;
  append_json_string(out, std::string_view());
  EXPECT_EQ(out.view(), "\"\"");
}

TEST(Escape, RandomStrings) {
  std::mt19937_64 next(0x2545F4914F6CDD1D);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t length = next() % 100;
    // Mostly plain text, sometimes dense with bytes that need escapes.
    const std::uint64_t density = 1 + next() % 40;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint64_t r = next();
      text += r % density == 0 ? kProbes[(r >> 8) % kProbes.size()] : static_cast<char>(0x20 + (r >> 16) % 0x60);
    }
    expect_same(text, next() % 16);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace zud::json
