// Request record readers: the first byte picks the record, the rest is the
// params text; reading either fails or gives a record that converts to its
// message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../c-api/src/records/requests.hpp"

namespace {

template <class R>
void read_one(std::string_view text) {
  auto record = zud::api::read_request<R>(text);
  if (record) (void)zud::api::to_message(std::move(*record));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  using namespace zud::api;
  switch (data[0] % 8) {
    case 0: read_one<ListBoreholesRequest>(text); break;
    case 1: read_one<ListBoreholesOnLineStringRequest>(text); break;
    case 2: read_one<GetBoreholeCountRequest>(text); break;
    case 3: read_one<ListBoreholesWithLayersRequest>(text); break;
    case 4: read_one<GetLogValuesForBoreholesRequest>(text); break;
    case 5: read_one<GetBoreholeTranslationRequest>(text); break;
    case 6: read_one<ExportAllRequest>(text); break;
    default: read_one<ExportLasRequest>(text); break;
  }
  return 0;
}
