/* A plain C program against the shared C API library: the header compiles as
 * C, it declares every operation of the catalogue, each links, and a failure
 * reaches api_last_error. */
#include <stdio.h>
#include <string.h>

#include "zud_adevoded_api.h"
#include "zud_adevoded_operations.h"

/* Returns 1 on failure so that results can be summed, and prints the failed check to stderr. */
static int expect(int ok, const char* what) {
  if (!ok) fprintf(stderr, "link_check: %s\n", what);
  return ok ? 0 : 1;
}

int main(void) {
  int failures = 0;
  /* No call has failed yet on this thread, so the last error is NULL. */
  failures += expect(api_last_error() == NULL, "fresh thread has no last error");
  failures += expect(api_create_client(NULL, 443, NULL, NULL) == NULL, "null host fails");
  failures += expect(api_last_error() != NULL &&
                         strcmp(api_last_error(), "{\"kind\":\"InvalidArgument\",\"message\":\"host is a nullptr\"}") == 0,
                     "null host error text");
  failures += expect(api_create_client("localhost", 443, NULL, "{\"type\":\"bogus\"}") == NULL, "bad proxy fails");
  failures += expect(strcmp(api_last_error(),
                            "{\"kind\":\"InvalidArgument\",\"message\":\"proxy has an unexpected JSON format\"}") == 0,
                     "bad proxy error text");
/* The form token picks the call shape through CALL_##form. Operations that take parameters get a
   null client and an empty JSON object; the others get only the null client. */
#define CALL_PARAMS(name) api_##name(NULL, "{}")
#define CALL_PLAIN(name) api_##name(NULL)
#define CHECK_OPERATION(name, form)                                                                          \
  failures += expect(CALL_##form(name) == NULL, "api_" #name ": null client fails");                          \
  failures += expect(strcmp(api_last_error(), "{\"kind\":\"InvalidArgument\",\"message\":\"client is a nullptr\"}") == 0, \
                     "api_" #name ": null client error text");
  /* Expands CHECK_OPERATION once per catalogue entry, so an operation missing from the header or
     the library breaks the build or the link. */
  ZUD_OPERATIONS(CHECK_OPERATION)
  api_destroy_client(NULL);
  api_free_string(NULL);
  printf("%s\n", failures == 0 ? "link_check: ok" : "link_check: FAILED");
  return failures == 0 ? 0 : 1;
}
