#include "zud/json/escape.hpp"

#include <array>

namespace zud::json {

namespace {
// 0: copy as is; 'u': \u00xx; otherwise the escape letter.
constexpr std::array<char, 256> make_table() {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['"'] = '"';
  t['\\'] = '\\';
  t['\b'] = 'b';
  t['\f'] = 'f';
  t['\n'] = 'n';
  t['\r'] = 'r';
  t['\t'] = 't';
  return t;
}
constexpr auto kEscape = make_table();
constexpr char kHex[] = "0123456789abcdef";
}  // namespace

void append_json_string(Buffer& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char e = kEscape[c];
    if (e == 0) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    out.push_back('\\');
    if (e == 'u') {
      const char esc[5] = {'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(esc, sizeof esc);
    } else {
      out.push_back(e);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

}  // namespace zud::json
