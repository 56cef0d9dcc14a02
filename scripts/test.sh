#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test: the normal build
# (warnings as errors), the sanitizer build (ASan + UBSan) and short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

echo "== release build"
cmake -S . -B .build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUD_WERROR=ON -DZUD_BENCH=ON >/dev/null
cmake --build .build/release -j "$jobs"
ctest --test-dir .build/release -j "$jobs" --timeout 600

echo "== sanitizer build"
cmake -S . -B .build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUD_WERROR=ON -DZUD_SANITIZE=ON -DZUD_PHP=OFF >/dev/null
cmake --build .build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir .build/asan -j "$jobs" --timeout 900

echo "== fuzz targets"
scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
