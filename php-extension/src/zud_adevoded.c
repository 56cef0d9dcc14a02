/* The PHP module zud_adevoded: the class zud_adevoded_client, whose methods
 * hand their argument texts to the C API and return its JSON results. */
#include <stdint.h>
#include <string.h>

#include "php.h"
#include "ext/standard/info.h"
#include "zend_exceptions.h"

#include "zud_adevoded_api.h"
#include "zud_adevoded_arginfo.h"
#include "zud_adevoded_operations.h"

/* Used as the exception message when api_last_error() gives NULL, so the message is JSON text in
   both cases. */
#define UNKNOWN_ERROR_JSON "{\"kind\":\"Internal\", \"message\": \"Unknown Error\"}"

/* The handle lies in front of the engine object, which the engine sees. */
typedef struct {
  /* Owned by this object. It is NULL from allocation until __construct succeeds, and is destroyed
     in free_client_object or when __construct runs again. */
  ClientHandle* handle;
  /* Must be the last member, because the engine places the declared-property slots directly after
     it. */
  zend_object std;
} zud_adevoded_client_object;

static zend_class_entry* zud_adevoded_client_ce;
/* Shared by all client objects and adjusted once in MINIT. */
static zend_object_handlers zud_adevoded_client_handlers;

/* Steps back from the embedded zend_object by the offset of std. It is valid only for objects
   allocated by create_client_object. */
static zud_adevoded_client_object* client_object_from(zend_object* object) {
  return (zud_adevoded_client_object*)((char*)object - XtOffsetOf(zud_adevoded_client_object, std));
}

/* ecalloc zeroes the block, so handle stays NULL until __construct stores one. */
static zend_object* create_client_object(zend_class_entry* ce) {
  zud_adevoded_client_object* object =
      ecalloc(1, sizeof(zud_adevoded_client_object) + zend_object_properties_size(ce));
  zend_object_std_init(&object->std, ce);
  object_properties_init(&object->std, ce);
  /* Needed so that free_obj reaches free_client_object. */
  object->std.handlers = &zud_adevoded_client_handlers;
  return &object->std;
}

/* The engine then frees the block itself, using handlers.offset to find its start. */
static void free_client_object(zend_object* std) {
  zud_adevoded_client_object* object = client_object_from(std);
  api_destroy_client(object->handle);
  object->handle = NULL;
  zend_object_std_dtor(std);
}

/* Reads argument `num` as a string (or null where `nullable`). On refusal the
 * engine's type error is raised and false returned. */
static bool read_string_argument(zval* arg, uint32_t num, bool nullable, const char** out) {
  zend_string* str = NULL;
  /* The result points into the argument's own string and must not be kept past the call. */
  if (Z_TYPE_P(arg) == IS_STRING) {
    *out = Z_STRVAL_P(arg);
    return true;
  }
  if (nullable && Z_TYPE_P(arg) == IS_NULL) {
    *out = NULL;
    return true;
  }
  /* Coerces by the engine's rules: in weak mode an int 42 becomes "42", while under strict_types
     the call fails. */
  if (!zend_parse_arg_str_slow(arg, &str, num)) {
    /* Raises the standard TypeError; every caller returns at once. */
    zend_wrong_parameter_error(ZPP_ERROR_WRONG_ARG, num, NULL,
                               nullable ? Z_EXPECTED_STRING_OR_NULL : Z_EXPECTED_STRING, arg);
    return false;
  }
  *out = ZSTR_VAL(str);
  return true;
}

/* A NULL class entry makes zend_throw_exception throw the base Exception class. */
static void throw_last_error(void) {
  const char* last = api_last_error();
  zend_throw_exception(NULL, last != NULL ? last : UNKNOWN_ERROR_JSON, 0);
}

/* Copies the C text into a new engine string and releases it at once. */
static void return_result(zval* return_value, char* text) {
  size_t length = strlen(text);
  zend_string* str = zend_string_alloc(length, 0);
  /* Copying length + 1 bytes also copies the terminator. */
  memcpy(ZSTR_VAL(str), text, length + 1);
  /* Released right after the copy, so the API's buffer never outlives this call. */
  api_free_string(text);
  RETVAL_STR(str);
}

/* Gives NULL when construction failed. */
static ClientHandle* this_handle(zend_execute_data* execute_data) {
  return client_object_from(Z_OBJ_P(ZEND_THIS))->handle;
}

PHP_METHOD(zud_adevoded_client, __construct) {
  uint32_t argc = ZEND_NUM_ARGS();
  const char* host;
  zend_long port;
  const char* cert_file = NULL;
  const char* proxy = NULL;
  zval* arg;
  ClientHandle* created;
  zud_adevoded_client_object* object;

  /* The count is checked by hand because the arguments are read straight from the call frame. */
  if (argc < 2 || argc > 4) {
    zend_wrong_parameters_count_error(2, 4);
    return;
  }
  if (!read_string_argument(ZEND_CALL_ARG(execute_data, 1), 1, false, &host)) return;
  arg = ZEND_CALL_ARG(execute_data, 2);
  /* Other types are coerced in weak mode, so "8080" becomes 8080. */
  if (Z_TYPE_P(arg) == IS_LONG) {
    port = Z_LVAL_P(arg);
  } else if (!zend_parse_arg_long_slow(arg, &port, 2)) {
    zend_wrong_parameter_error(ZPP_ERROR_WRONG_ARG, 2, NULL, Z_EXPECTED_LONG, arg);
    return;
  }
  /* Optional arguments that are not passed reach api_create_client as NULL. */
  if (argc >= 3 && !read_string_argument(ZEND_CALL_ARG(execute_data, 3), 3, true, &cert_file)) return;
  if (argc >= 4 && !read_string_argument(ZEND_CALL_ARG(execute_data, 4), 4, true, &proxy)) return;

  /* The port is cut to its low 16 bits, as the engine's callers expect of a u16. */
  created = api_create_client(host, (uint16_t)((zend_ulong)port & 0xFFFFu), cert_file, proxy);
  /* The cast maps 70000 to 4464 and -1 to 65535. A repeated __construct destroys the old handle
     and stores the new one even when it is NULL, then throws. */
  object = client_object_from(Z_OBJ_P(ZEND_THIS));
  if (object->handle != NULL) api_destroy_client(object->handle);
  object->handle = created;
  if (created == NULL) throw_last_error();
}

/* A method that takes json_params and calls api_<name>. */
#define ZUD_METHOD_PARAMS(name)                                                  \
  PHP_METHOD(zud_adevoded_client, name) {                                        \
    const char* params;                                                          \
    char* result;                                                                \
    if (ZEND_NUM_ARGS() != 1) {                                                  \
      zend_wrong_parameters_count_error(1, 1);                                   \
      return;                                                                    \
    }                                                                            \
    if (!read_string_argument(ZEND_CALL_ARG(execute_data, 1), 1, false, &params)) \
      return;                                                                    \
    result = api_##name(this_handle(execute_data), params);                      \
    if (result == NULL) {                                                        \
      throw_last_error();                                                        \
      return;                                                                    \
    }                                                                            \
    return_result(return_value, result);                                         \
  }

/* A method without parameters: extra arguments are ignored. */
#define ZUD_METHOD_PLAIN(name)                              \
  PHP_METHOD(zud_adevoded_client, name) {                   \
    char* result = api_##name(this_handle(execute_data));   \
    if (result == NULL) {                                   \
      throw_last_error();                                   \
      return;                                               \
    }                                                       \
    return_result(return_value, result);                    \
  }

/* ZUD_METHOD(list_layers, PARAMS) becomes ZUD_METHOD_PARAMS(list_layers), which calls
   api_list_layers. */
#define ZUD_METHOD(name, form) ZUD_METHOD_##form(name)
/* Each method this expands to needs a matching ZEND_METHOD declaration and method-table entry in
   the arginfo header. */
ZUD_OPERATIONS(ZUD_METHOD)

static PHP_MINIT_FUNCTION(zud_adevoded) {
  (void)type;
  (void)module_number;
  zud_adevoded_client_ce = register_class_zud_adevoded_client();
  zud_adevoded_client_ce->create_object = create_client_object;

  memcpy(&zud_adevoded_client_handlers, &std_object_handlers, sizeof(zend_object_handlers));
  zud_adevoded_client_handlers.free_obj = free_client_object;
  /* Lets the engine find the wrapper's start when freeing, rather than &std. */
  zud_adevoded_client_handlers.offset = XtOffsetOf(zud_adevoded_client_object, std);
  /* With no clone handler, cloning a client raises an error instead of producing a second object. */
  zud_adevoded_client_handlers.clone_obj = NULL;
  return SUCCESS;
}

/* Module shutdown and request start and end have nothing to do. */
static zend_result nothing_to_do(int type, int module_number) {
  (void)type;
  (void)module_number;
  return SUCCESS;
}

static PHP_MINFO_FUNCTION(zud_adevoded) {
  (void)zend_module;
  php_info_print_table_start();
  php_info_print_table_header(2, "zud_adevoded support", "enabled");
  php_info_print_table_row(2, "zud_adevoded Version", ZUD_VERSION);
  php_info_print_table_row(2, "zud_adevoded Revision", ZUD_REVISION);
  php_info_print_table_end();
}

static const zend_function_entry no_functions[] = {PHP_FE_END};

/* The three nothing_to_do slots fill module shutdown, request start and request end. */
zend_module_entry zud_adevoded_module_entry = {
  STANDARD_MODULE_HEADER,
  "zud_adevoded",
  no_functions,
  PHP_MINIT(zud_adevoded),
  nothing_to_do,
  nothing_to_do,
  nothing_to_do,
  PHP_MINFO(zud_adevoded),
  ZUD_VERSION,
  NO_MODULE_GLOBALS,
  NULL,
  STANDARD_MODULE_PROPERTIES_EX,
};

ZEND_GET_MODULE(zud_adevoded)
