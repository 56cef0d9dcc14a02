/*
 * Writes translation and language query results as JSON. Borehole translations become an array,
 * layer translations an object keyed by layer key, and supported languages a plain array of
 * strings.
 */
#include "operations/translations.hpp"

#include "records/responses.hpp"

namespace zud::api::ops {

void get_borehole_translations::write(json::Writer& w, const std::vector<proto::BoreholeTranslation>& translations) {
  w.begin_array();
  for (const auto& t : translations) {
    w.begin_object();
    w.key("borehole_id").string(t.borehole_id);
    w.key("long_name").string_or_null(t.long_name);
    w.key("short_name").string_or_null(t.short_name);
    // write_metadata_translation_json adds its own field or fields to the object opened for this
    // translation.
    write_metadata_translation_json(w, t.metadata_translation);
    w.end_object();
  }
  w.end_array();
}

void get_layer_translations::write(json::Writer& w, const Collector::Value& translations) {
  w.begin_object();
  for (const auto& [key, t] : translations) {
    w.key(key).begin_object();
    w.key("layer_id").string(t.layer_id);
    w.key("lithology_translations").begin_array();
    for (const auto& item : t.lithology_translations) {
      w.begin_object();
      // Each lithology item's object is filled with its rank, then its percentage text, then its
      // metadata translation.
      write_litho_rank_json(w, item.litho_rank);
      w.key("percentage_text").string_or_null(item.percentage_text);
      write_metadata_translation_json(w, item.metadata_translation);
      w.end_object();
    }
    w.end_array();
    // The layer's own metadata translation follows the lithology list, at the same level as
    // layer_id.
    write_metadata_translation_json(w, t.metadata_translation);
    w.end_object();
  }
  w.end_object();
}

void list_supported_languages::write(json::Writer& w, const std::vector<std::string>& languages) {
  write_text_array_json(w, languages);
}

}  // namespace zud::api::ops
