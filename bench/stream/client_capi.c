/* Stream benchmark client through the C API: one api_list_boreholes call.
 *   client_capi HOST PORT CERT [OUT]
 * Prints the result's length; with OUT also writes the result there. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zud_adevoded_api.h"

static const char kParams[] =
    "{\"srs\":\"EPSG:2056\",\"credentials\":{\"kiv_user\":\"bench\",\"kiv_groups\":[],\"web_user\":null}}";

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: client_capi HOST PORT CERT [OUT]\n");
    return 2;
  }
  ClientHandle* client = api_create_client(argv[1], (uint16_t)atoi(argv[2]), argv[3], NULL);
  if (client == NULL) {
    fprintf(stderr, "client_capi: %s\n", api_last_error());
    return 1;
  }
  char* result = api_list_boreholes(client, kParams);
  if (result == NULL) {
    fprintf(stderr, "client_capi: %s\n", api_last_error());
    api_destroy_client(client);
    return 1;
  }
  size_t length = strlen(result);
  if (argc > 4) {
    FILE* out = fopen(argv[4], "wb");
    if (out == NULL || fwrite(result, 1, length, out) != length || fclose(out) != 0) {
      fprintf(stderr, "client_capi: cannot write %s\n", argv[4]);
      return 1;
    }
  }
  printf("%zu\n", length);
  api_free_string(result);
  api_destroy_client(client);
  return 0;
}
