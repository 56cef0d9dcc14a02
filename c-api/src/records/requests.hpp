// The JSON request records of the operations and their protocol messages.
//
// Each record lists its fields once, in declaration order (also the order of
// the array form). Defaults are the members' initial values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "zud/client/filter.hpp"
#include "zud/json/record.hpp"
#include "zud/proto/messages.hpp"

namespace zud::api {

// The item records have exactly the fields of their protocol messages, so
// they are the same types and go into the messages without conversion.
using Credentials = proto::Credentials;
using Point2 = proto::Point2;
using LogValue = proto::LogValue;
using RequestedBoreholeAllExport = proto::RequestedBoreholeAllExport;
using RequestedBoreholeLasExport = proto::RequestedBoreholeLasExport;

using client::Filter;

// srs may be omitted, in which case it keeps its initial value; credentials must be given.
struct ListBoreholesRequest {
  std::string srs;
  Credentials credentials;
};
struct ListBoreholesByFilterRequest {
  // A parsed filter tree, read by client::read_filter_json and turned back into text by
  // to_message.
  Filter filters;
  Credentials credentials;
};
struct ListBoreholesOnLineStringRequest {
  std::vector<Point2> line_string;
  std::string srs;
  // It is not marked Presence::Default in the field list, so the 0.0 here is only the member's
  // starting value.
  double projection_distance = 0.0;
  // Absent means no filter is sent, because to_message passes nullopt through.
  std::optional<Filter> filters;
  Credentials credentials;
};
struct GetBoreholeCountRequest {
  std::optional<Filter> filters;
  Credentials credentials;
};
struct GetBoreholeMetadataRequest {
  std::vector<std::string> borehole_ids;
  Credentials credentials;
};
struct ListBoreholesWithLayersRequest {
  std::vector<std::string> ids;
  std::string srs;
  // Read with Presence::Default, so an omitted flag stays false.
  bool vertical_depth_from_directional_data = false;
  Credentials credentials;
};
struct ListBoreholesWithLayersWithPathRequest {
  std::vector<std::string> ids;
  std::string srs;
  Credentials credentials;
};
struct ListLayersRequest {
  std::string id;
  Credentials credentials;
};
struct ListLayersWithPathRequest {
  std::string id;
  std::string srs;
  Credentials credentials;
};
struct ListLogsForBoreholesRequest {
  std::vector<std::string> ids;
  Credentials credentials;
};
struct GetLogValuesForBoreholesRequest {
  std::vector<LogValue> values;
  Credentials credentials;
};
struct GetStratigraphyDataRequest {
  // The stratigraphy and lithology requests carry no credentials, so their only field is the
  // language.
  std::string language_id;
};
struct GetLithologyDataRequest {
  std::string language_id;
};
struct GetBoreholeTranslationRequest {
  // Declared first, so it is element 0 of the array form: ["<language>", [ids], {credentials}].
  std::string language_id;
  std::vector<std::string> borehole_ids;
  Credentials credentials;
};
struct GetLayerTranslationRequest {
  std::string language_id;
  std::vector<std::string> layer_ids;
  Credentials credentials;
};
// `write_to_directory` names where the export file goes; it is never sent.
struct ExportAllRequest {
  std::string write_to_directory;
  std::vector<RequestedBoreholeAllExport> requested_data;
  Credentials credentials;
  // Read with Presence::OptionalDefaultNothing; when it is omitted, the message gets no language.
  std::optional<std::string> language_id;
  // Read with Presence::Default, so an omitted default_step is sent as 0.1.
  double default_step = 0.1;
};
struct ExportCsvRequest {
  std::string write_to_directory;
  std::vector<std::string> borehole_ids;
  Credentials credentials;
  std::optional<std::string> language_id;
};
struct ExportLasRequest {
  std::string write_to_directory;
  std::vector<RequestedBoreholeLasExport> requested_data;
  Credentials credentials;
  std::optional<std::string> language_id;
  double default_step = 0.1;
};

// Reads the whole params text as request record R; nothing when it cannot be
// read (the caller reports "params has an unexpected JSON format").
template <class R>
std::optional<R> read_request(std::string_view params) {
  // The whole text must form one record of type R; its field layout comes from the RecordFields
  // specializations below.
  return json::read_record_text<R>(params);
}

// The protocol messages. Texts and lists are moved out of the record (the
// item records are the message items, so their lists keep their storage); a
// filter tree is written back as its compact JSON text. The exports leave
// `write_to_directory` in the record.
proto::ListBoreholesRequest to_message(ListBoreholesRequest&& r);
proto::ListBoreholesByFilterRequest to_message(ListBoreholesByFilterRequest&& r);
proto::ListBoreholesOnLineStringRequest to_message(ListBoreholesOnLineStringRequest&& r);
proto::GetBoreholeCountRequest to_message(GetBoreholeCountRequest&& r);
proto::GetBoreholeMetadataRequest to_message(GetBoreholeMetadataRequest&& r);
proto::ListBoreholesWithLayersRequest to_message(ListBoreholesWithLayersRequest&& r);
proto::ListBoreholesWithLayersWithPathRequest to_message(ListBoreholesWithLayersWithPathRequest&& r);
proto::ListLayersRequest to_message(ListLayersRequest&& r);
proto::ListLayersWithPathRequest to_message(ListLayersWithPathRequest&& r);
proto::ListLogsForBoreholesRequest to_message(ListLogsForBoreholesRequest&& r);
proto::GetLogValuesForBoreholesRequest to_message(GetLogValuesForBoreholesRequest&& r);
proto::GetStratigraphyDataRequest to_message(GetStratigraphyDataRequest&& r);
proto::GetLithologyDataRequest to_message(GetLithologyDataRequest&& r);
proto::GetBoreholeTranslationRequest to_message(GetBoreholeTranslationRequest&& r);
proto::GetLayerTranslationRequest to_message(GetLayerTranslationRequest&& r);
proto::ExportAllRequest to_message(ExportAllRequest&& r);
proto::ExportCsvRequest to_message(ExportCsvRequest&& r);
proto::ExportLasRequest to_message(ExportLasRequest&& r);

}  // namespace zud::api

// Field lists.
namespace zud::json {

// Specializes json::RecordFields for one record; the alias R lets each entry name its member as
// &R::member, and the tuple order is the order of the array form.
#define ZUD_RECORD_FIELDS(Type, ...)                  \
  template <>                                         \
  struct RecordFields<Type> {                         \
    using R = Type;                                   \
    static constexpr auto fields = std::tuple{__VA_ARGS__}; \
  }

// web_user is the only optional credential; kiv_user and kiv_groups carry no presence argument.
ZUD_RECORD_FIELDS(proto::Credentials, field("kiv_user", &R::kiv_user), field("kiv_groups", &R::kiv_groups),
                  field("web_user", &R::web_user, Presence::Optional));
ZUD_RECORD_FIELDS(proto::Point2, field("x", &R::x), field("y", &R::y));
ZUD_RECORD_FIELDS(proto::LogValue, field("borehole_id", &R::borehole_id), field("log_name", &R::log_name));
ZUD_RECORD_FIELDS(proto::RequestedBoreholeAllExport, field("borehole_id", &R::borehole_id),
                  field("download_original", &R::download_original), field("include_logs", &R::include_logs));
ZUD_RECORD_FIELDS(proto::RequestedBoreholeLasExport, field("borehole_id", &R::borehole_id),
                  field("download_original", &R::download_original), field("include_strat", &R::include_strat),
                  field("include_litho", &R::include_litho), field("include_logs", &R::include_logs));

ZUD_RECORD_FIELDS(api::ListBoreholesRequest, field("srs", &R::srs, Presence::Default),
                  field("credentials", &R::credentials));
// Required, and parsed by client::read_filter_json instead of the generic reader, which is what
// turns the JSON into a Filter tree.
ZUD_RECORD_FIELDS(api::ListBoreholesByFilterRequest,
                  field("filters", &R::filters, Presence::Required, &client::read_filter_json),
                  field("credentials", &R::credentials));
// Only filters is marked optional here; line_string, srs and projection_distance carry no presence
// argument.
ZUD_RECORD_FIELDS(api::ListBoreholesOnLineStringRequest, field("line_string", &R::line_string),
                  field("srs", &R::srs), field("projection_distance", &R::projection_distance),
                  field("filters", &R::filters, Presence::Optional, &client::read_optional_filter_json),
                  field("credentials", &R::credentials));
// read_optional_filter_json fills the std::optional<Filter>, so a count can be asked for with or
// without filters.
ZUD_RECORD_FIELDS(api::GetBoreholeCountRequest,
                  field("filters", &R::filters, Presence::Optional, &client::read_optional_filter_json),
                  field("credentials", &R::credentials));
ZUD_RECORD_FIELDS(api::GetBoreholeMetadataRequest, field("borehole_ids", &R::borehole_ids),
                  field("credentials", &R::credentials));
// srs and the vertical-depth flag may be omitted; ids and credentials carry no presence argument.
ZUD_RECORD_FIELDS(api::ListBoreholesWithLayersRequest, field("ids", &R::ids), field("srs", &R::srs, Presence::Default),
                  field("vertical_depth_from_directional_data", &R::vertical_depth_from_directional_data,
                        Presence::Default),
                  field("credentials", &R::credentials));
ZUD_RECORD_FIELDS(api::ListBoreholesWithLayersWithPathRequest, field("ids", &R::ids),
                  field("srs", &R::srs, Presence::Default), field("credentials", &R::credentials));
ZUD_RECORD_FIELDS(api::ListLayersRequest, field("id", &R::id), field("credentials", &R::credentials));
ZUD_RECORD_FIELDS(api::ListLayersWithPathRequest, field("id", &R::id), field("srs", &R::srs, Presence::Default),
                  field("credentials", &R::credentials));
ZUD_RECORD_FIELDS(api::ListLogsForBoreholesRequest, field("ids", &R::ids), field("credentials", &R::credentials));
ZUD_RECORD_FIELDS(api::GetLogValuesForBoreholesRequest, field("values", &R::values),
                  field("credentials", &R::credentials));
ZUD_RECORD_FIELDS(api::GetStratigraphyDataRequest, field("language_id", &R::language_id));
ZUD_RECORD_FIELDS(api::GetLithologyDataRequest, field("language_id", &R::language_id));
// Field order puts language_id before borehole_ids, matching the struct's declaration order.
ZUD_RECORD_FIELDS(api::GetBoreholeTranslationRequest, field("language_id", &R::language_id),
                  field("borehole_ids", &R::borehole_ids), field("credentials", &R::credentials));
ZUD_RECORD_FIELDS(api::GetLayerTranslationRequest, field("language_id", &R::language_id),
                  field("layer_ids", &R::layer_ids), field("credentials", &R::credentials));
// write_to_directory is read like the other fields even though to_message never sends it.
ZUD_RECORD_FIELDS(api::ExportAllRequest, field("write_to_directory", &R::write_to_directory),
                  field("requested_data", &R::requested_data), field("credentials", &R::credentials),
                  field("language_id", &R::language_id, Presence::OptionalDefaultNothing),
                  field("default_step", &R::default_step, Presence::Default));
ZUD_RECORD_FIELDS(api::ExportCsvRequest, field("write_to_directory", &R::write_to_directory),
                  field("borehole_ids", &R::borehole_ids), field("credentials", &R::credentials),
                  field("language_id", &R::language_id, Presence::OptionalDefaultNothing));
ZUD_RECORD_FIELDS(api::ExportLasRequest, field("write_to_directory", &R::write_to_directory),
                  field("requested_data", &R::requested_data), field("credentials", &R::credentials),
                  field("language_id", &R::language_id, Presence::OptionalDefaultNothing),
                  field("default_step", &R::default_step, Presence::Default));

#undef ZUD_RECORD_FIELDS

}  // namespace zud::json
