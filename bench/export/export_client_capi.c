/* Export benchmark client through the C API: one api_export_las call into DIR.
 *   export_client_capi HOST PORT CERT DIR
 * Prints "<wall ms> <baseline KiB> <peak KiB>": the resident size just before
 * the call and its peak during the call (the peak is restarted first). */
#include <stdlib.h>
#include <time.h>

#include "rss.h"
#include "zud_adevoded_api.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: export_client_capi HOST PORT CERT DIR\n");
    return 2;
  }
  ClientHandle* client = api_create_client(argv[1], (uint16_t)atoi(argv[2]), argv[3], NULL);
  if (client == NULL) {
    fprintf(stderr, "export_client_capi: %s\n", api_last_error());
    return 1;
  }
  /* The directory text goes into the JSON string as it is: the driver passes a plain path. */
  char params[4096];
  snprintf(params, sizeof params,
           "[\"%s\",[[\"bench\",false,true,true,[\"GR\"]]],{\"kiv_user\":\"bench\",\"kiv_groups\":[],\"web_user\":null}]",
           argv[4]);
  if (reset_peak() != 0) fprintf(stderr, "export_client_capi: cannot restart the peak; it counts from the start\n");
  const long baseline = status_kib("VmRSS");
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  char* result = api_export_las(client, params);
  clock_gettime(CLOCK_MONOTONIC, &end);
  const long peak = status_kib("VmHWM");
  if (result == NULL) {
    fprintf(stderr, "export_client_capi: %s\n", api_last_error());
    api_destroy_client(client);
    return 1;
  }
  api_free_string(result);
  api_destroy_client(client);
  const double ms = (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6;
  printf("%.3f %ld %ld\n", ms, baseline, peak);
  return 0;
}
