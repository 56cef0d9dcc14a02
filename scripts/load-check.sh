#!/usr/bin/env bash
# Runs the test suites of the release and the sanitizer build (as scripts/test.sh
# builds them) REPEATS times in a row, squeezed onto two CPUs beside HOGS busy
# loops on the same CPUs: a loaded 2-core CI machine. A test that fails here
# waits on time instead of on a condition.
#   load-check.sh [REPEATS] [HOGS]      (defaults: 3 and 3; CPUs from LOAD_CPUS, default 0,1)
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-3} hogs=${2:-3} cpus=${LOAD_CPUS:-0,1}

pids=()
cleanup() { [ "${#pids[@]}" -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq "$hogs"); do
  taskset -c "$cpus" bash -c 'while :; do :; done' &
  pids+=($!)
done

export CTEST_OUTPUT_ON_FAILURE=1
echo "== release build, $repeats runs"
taskset -c "$cpus" ctest --test-dir build -j 8 --repeat until-fail:"$repeats" --timeout 600
echo "== sanitizer build, $repeats runs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  taskset -c "$cpus" ctest --test-dir .build/sanitize -j 8 --repeat until-fail:"$repeats" --timeout 900
