/* The operations of the C API, one line each, in the order of the PHP class's
 * methods. X(name, form) stands for the C function api_<name> and the PHP
 * method <name>; form is PARAMS (handle and params text) or PLAIN (handle
 * only). The library's operations and the PHP methods are made from this
 * list, and the declarations of zud_adevoded_api.h are checked against it. */
#ifndef ZUD_ADEVODED_OPERATIONS_H
#define ZUD_ADEVODED_OPERATIONS_H

#define ZUD_OPERATIONS(X)                         \
  X(list_boreholes, PARAMS)                       \
  X(list_layers, PARAMS)                          \
  X(list_layers_with_path, PARAMS)                \
  X(list_boreholes_on_line_string, PARAMS)        \
  X(list_boreholes_by_filter, PARAMS)             \
  X(list_boreholes_with_layers, PARAMS)           \
  X(list_boreholes_with_layers_with_path, PARAMS) \
  X(list_logs_for_boreholes, PARAMS)              \
  X(get_log_values_for_boreholes, PARAMS)         \
  X(get_stratigraphy_data, PARAMS)                \
  X(get_lithology_data, PARAMS)                   \
  X(get_borehole_translations, PARAMS)            \
  X(get_layer_translations, PARAMS)               \
  X(get_borehole_metadata, PARAMS)                \
  X(get_log_overview, PLAIN)                      \
  X(get_lithology_textures, PLAIN)                \
  X(list_supported_languages, PLAIN)              \
  X(get_borehole_count, PARAMS)                   \
  X(export_las, PARAMS)                           \
  X(export_csv, PARAMS)                           \
  X(export_all, PARAMS)

#endif
