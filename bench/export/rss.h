/* Resident memory of the calling process, for the export benchmark clients. */
#ifndef ZUD_BENCH_RSS_H
#define ZUD_BENCH_RSS_H

#include <stdio.h>
#include <string.h>

/* A "VmRSS" or "VmHWM" line of /proc/self/status, in KiB; -1 when absent. */
static long status_kib(const char* field) {
  FILE* f = fopen("/proc/self/status", "r");
  if (f == NULL) return -1;
  char line[256];
  long value = -1;
  const size_t n = strlen(field);
  while (fgets(line, sizeof line, f) != NULL) {
    if (strncmp(line, field, n) == 0 && line[n] == ':') {
      sscanf(line + n + 1, "%ld", &value);
      break;
    }
  }
  fclose(f);
  return value;
}

/* Restarts the peak (VmHWM) at the current resident size; 0 on success. */
static int reset_peak(void) {
  FILE* f = fopen("/proc/self/clear_refs", "w");
  if (f == NULL) return -1;
  const int ok = fputs("5", f) >= 0;
  return (fclose(f) == 0 && ok) ? 0 : -1;
}

#endif
