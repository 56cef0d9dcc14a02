#!/usr/bin/env bash
# Sets up the machine, then builds and runs every test: the demo, and the
# README's examples on what the demo alone built; the release build with g++
# (warnings as errors, build/, shared with scripts/demo.sh) and its suite, the
# sanitizer build with clang (ASan + UBSan, .build/sanitize) and its suite, and
# short runs of every fuzz target from that same build.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
step() { printf '== %s (at %d:%02d)\n' "$1" $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60)); }

step "packages (scripts/setup.sh)"
scripts/setup.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

# From a fresh clone this is what a new user has after the demo alone.
step "demo (scripts/demo.sh), then the README's examples on what it built"
demo_out=$(mktemp)
scripts/demo.sh >"$demo_out" 2>&1 || { cat "$demo_out"; rm -f "$demo_out"; exit 1; }
rm -f "$demo_out"
bash tests/readme/run-examples.sh "$PWD" "$PWD/build/c-api" "$PWD/build/tools/borehole-test-service" \
  "$(command -v php8.2 || command -v php)" "$PWD/build/php-extension/zud_adevoded.so"

step "release build: configure build/"
scripts/configure.sh release build
step "release build: compile"
cmake --build build -j "$jobs"
step "release suite"
ctest --test-dir build -j "$jobs" --timeout 600

step "sanitizer build: configure .build/sanitize"
scripts/configure.sh sanitize .build/sanitize
step "sanitizer build: compile"
cmake --build .build/sanitize -j "$jobs"
step "sanitizer suite"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir .build/sanitize -j "$jobs" --timeout 900

step "fuzz targets"
scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
step "done"
