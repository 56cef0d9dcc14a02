/* C API of the borehole client. Every text is NUL-terminated UTF-8.
 * A function that fails returns null; api_last_error() then gives the calling
 * thread's last error as {"kind":"...","message":"..."}. Result texts belong
 * to the caller until passed to api_free_string(). */
#ifndef ZUD_ADEVODED_API_H
#define ZUD_ADEVODED_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZUD_API __attribute__((visibility("default")))
#else
#define ZUD_API
#endif

typedef struct ClientHandle ClientHandle;

ZUD_API ClientHandle* api_create_client(const char* host, uint16_t port, const char* cert_file,
                                        const char* proxy);
ZUD_API void api_destroy_client(ClientHandle* handle);

ZUD_API void api_free_string(char* text);
ZUD_API const char* api_last_error(void);

/* Operations, in the order of zud_adevoded_operations.h: params is the
 * request's JSON text; the result is a new JSON text. */
ZUD_API char* api_list_boreholes(ClientHandle* handle, const char* params);
ZUD_API char* api_list_layers(ClientHandle* handle, const char* params);
ZUD_API char* api_list_layers_with_path(ClientHandle* handle, const char* params);
ZUD_API char* api_list_boreholes_on_line_string(ClientHandle* handle, const char* params);
ZUD_API char* api_list_boreholes_by_filter(ClientHandle* handle, const char* params);
ZUD_API char* api_list_boreholes_with_layers(ClientHandle* handle, const char* params);
ZUD_API char* api_list_boreholes_with_layers_with_path(ClientHandle* handle, const char* params);
ZUD_API char* api_list_logs_for_boreholes(ClientHandle* handle, const char* params);
ZUD_API char* api_get_log_values_for_boreholes(ClientHandle* handle, const char* params);
ZUD_API char* api_get_stratigraphy_data(ClientHandle* handle, const char* params);
ZUD_API char* api_get_lithology_data(ClientHandle* handle, const char* params);
ZUD_API char* api_get_borehole_translations(ClientHandle* handle, const char* params);
ZUD_API char* api_get_layer_translations(ClientHandle* handle, const char* params);
ZUD_API char* api_get_borehole_metadata(ClientHandle* handle, const char* params);
ZUD_API char* api_get_log_overview(ClientHandle* handle);
ZUD_API char* api_get_lithology_textures(ClientHandle* handle);
ZUD_API char* api_list_supported_languages(ClientHandle* handle);
ZUD_API char* api_get_borehole_count(ClientHandle* handle, const char* params);
/* The exports also write their archive into the request's write_to_directory. */
ZUD_API char* api_export_las(ClientHandle* handle, const char* params);
ZUD_API char* api_export_csv(ClientHandle* handle, const char* params);
ZUD_API char* api_export_all(ClientHandle* handle, const char* params);

#ifdef __cplusplus
}
#endif

#endif
