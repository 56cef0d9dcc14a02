// The collectors of the layer queries (see collect.hpp for what a collector is).
#pragma once

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "zud/client/error.hpp"
#include "zud/client/records.hpp"
#include "zud/proto/messages.hpp"

namespace zud::client {

// Converts each message as it arrives and appends the record, in arrival
// order; the first conversion that fails ends the call with its Error. The
// message is consumed: its texts and lists move into the record.
template <class Message, class Record, std::variant<Record, Error> (*Convert)(Message)>
class CollectConverted {
 public:
  using Value = std::vector<Record>;

  std::optional<Error> add(Message&& message) {
    auto record = Convert(std::move(message));
    if (auto* error = std::get_if<Error>(&record)) return std::move(*error);
    records_.push_back(std::get<Record>(std::move(record)));
    return std::nullopt;
  }
  Value finish() && { return std::move(records_); }

 private:
  Value records_;
};

// ListLayers: each Layer by convert_layer.
using collect_layers = CollectConverted<proto::Layer, LayerRecord, &convert_layer>;
// ListLayersWithPath: each LayerWithPath by convert_layer_with_path.
using collect_layers_with_path = CollectConverted<proto::LayerWithPath, LayerWithPathRecord, &convert_layer_with_path>;

}  // namespace zud::client
