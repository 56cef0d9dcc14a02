// The collectors of the translation queries.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zud/client/collectors/generic.hpp"
#include "zud/proto/messages.hpp"

namespace zud::client {

// ListBoreholeTranslations: the translations in arrival order.
using collect_borehole_translations = collect_list<proto::BoreholeTranslation>;
// ListLayerTranslations: the translations by layer id.
using collect_layer_translations = collect_keyed_records<proto::LayerTranslation, &proto::LayerTranslation::layer_id>;

// ListSupportedLanguages: the languages of the response, as sent.
class collect_supported_languages {
 public:
  using Value = std::vector<std::string>;

  void add(proto::GetSupportedLanguagesResponse response) { languages_ = std::move(response.language); }
  Value finish() && { return std::move(languages_); }

 private:
  Value languages_;
};

}  // namespace zud::client
