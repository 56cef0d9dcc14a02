// The api_* operation functions, one for each line of the catalogue. Each
// must be declared by the public header with the form its line gives.
#include <type_traits>

#include "lib/operation.hpp"
#include "operations/operations.hpp"
#include "zud_adevoded_api.h"
#include "zud_adevoded_operations.h"

#define ZUD_SIGNATURE_PARAMS char*(ClientHandle*, const char*)
#define ZUD_SIGNATURE_PLAIN char*(ClientHandle*)
#define ZUD_ARGUMENTS_PARAMS handle, params
#define ZUD_ARGUMENTS_PLAIN handle

#define ZUD_PARAMETERS_PARAMS ClientHandle *handle, const char *params
#define ZUD_PARAMETERS_PLAIN ClientHandle *handle

#define ZUD_DEFINE_OPERATION(name, form)                                                                    \
  static_assert(std::is_same_v<decltype(::api_##name), ZUD_SIGNATURE_##form>,                               \
                "the public header declares api_" #name " with another form");                              \
  extern "C" char* api_##name(ZUD_PARAMETERS_##form) {                                                      \
    return zud::api::run_operation<zud::api::ops::name>(#name, "api_" #name, ZUD_ARGUMENTS_##form);         \
  }

ZUD_OPERATIONS(ZUD_DEFINE_OPERATION)
