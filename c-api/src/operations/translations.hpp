// The translation queries.
#pragma once

#include <string>
#include <vector>

#include "records/requests.hpp"
#include "zud/client/collectors/translations.hpp"
#include "zud/json/writer.hpp"
#include "zud/proto/methods.hpp"

namespace zud::api::ops {

// Binds the borehole translation query to the ListBoreholeTranslations method, to
// GetBoreholeTranslationRequest as its JSON request record and to its collector; write renders the
// collected vector as a JSON array.
struct get_borehole_translations {
  using Method = proto::methods::ListBoreholeTranslations;
  using Request = GetBoreholeTranslationRequest;
  using Collector = client::collect_borehole_translations;
  // [{"borehole_id", "long_name", "short_name", "metadata_translation"}, ...] in arrival order.
  static void write(json::Writer& w, const std::vector<proto::BoreholeTranslation>& translations);
};

// Same pairing for layers, but write takes the collector's own Value type and renders it as one
// object keyed by layer id.
struct get_layer_translations {
  using Method = proto::methods::ListLayerTranslations;
  using Request = GetLayerTranslationRequest;
  using Collector = client::collect_layer_translations;
  // {"<layer id>": {"layer_id", "lithology_translations", "metadata_translation"}, ...} in key order.
  static void write(json::Writer& w, const Collector::Value& translations);
};

// Unlike the two queries above, this one has no Request alias; write emits the collected strings
// as one JSON array.
struct list_supported_languages {
  using Method = proto::methods::ListSupportedLanguages;
  using Collector = client::collect_supported_languages;
  // ["de", ...] as sent.
  static void write(json::Writer& w, const std::vector<std::string>& languages);
};

}  // namespace zud::api::ops
