#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
if ! ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  echo "no fuzz targets"
  exit 0
fi
CC=clang-14 CXX=clang++-14 cmake -S . -B .build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUD_FUZZ=ON >/dev/null
cmake --build .build/fuzz -j "$(nproc)"
mkdir -p .build/fuzz/corpus
for exe in .build/fuzz/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  corpus=.build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=fuzz/corpus/$name
  echo "-- $name (${seconds}s)"
  if [ -d "$seeds" ]; then
    "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "$seeds" 2>.build/fuzz/$name.log \
      || { tail -50 .build/fuzz/$name.log; exit 1; }
  else
    "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus" 2>.build/fuzz/$name.log \
      || { tail -50 .build/fuzz/$name.log; exit 1; }
  fi
done
echo "fuzz: all targets ran without a finding"
