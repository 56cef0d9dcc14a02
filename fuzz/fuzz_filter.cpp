// Filter reader: any text either fails or gives a tree whose written text
// reads back to the same tree and the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zud/client/filter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto tree = zud::client::read_filter_text(text);
  if (!tree) return 0;
  zud::json::Buffer first;
  zud::client::write_filter_json(*tree, first);
  const auto back = zud::client::read_filter_text(first.view());
  if (!back || !(*back == *tree)) std::abort();
  zud::json::Buffer second;
  zud::client::write_filter_json(*back, second);
  if (second.view() != first.view()) std::abort();
  return 0;
}
