#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each in turn for a given time.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 20, the short runs of scripts/test.sh); the
# targets named (default: every fuzz/fuzz_*.cpp). Each run starts from the
# committed seeds in fuzz/corpus/TARGET and keeps what it finds in
# .build/fuzz/corpus/TARGET, so later runs go on from there. A finding is
# written to .build/fuzz/artifacts/ and reproduced with
#   .build/fuzz/fuzz/TARGET .build/fuzz/artifacts/TARGET-crash-...
# Every target runs even when an earlier one failed; the exit status is 1 when
# any did. FUZZ_WORKERS=N runs N fuzzing processes per target (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
[ $# -gt 0 ] && shift
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
workers=${FUZZ_WORKERS:-1}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do
    [ -e "$src" ] && targets+=("$(basename "$src" .cpp)")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
for name in "${targets[@]}"; do
  [ -e "fuzz/$name.cpp" ] || { echo "no fuzz target $name (fuzz/$name.cpp)" >&2; exit 2; }
done

CC=clang-14 CXX=clang++-14 cmake -S . -B .build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUD_FUZZ=ON >/dev/null
cmake --build .build/fuzz -j "$(nproc)" --target "${targets[@]}"
mkdir -p .build/fuzz/corpus .build/fuzz/artifacts

failed=()
for name in "${targets[@]}"; do
  exe=.build/fuzz/fuzz/$name
  corpus=.build/fuzz/corpus/$name
  log=.build/fuzz/$name.log
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "fuzz/corpus/$name" ] && dirs+=("fuzz/corpus/$name")
  options=(-max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0
           -artifact_prefix=".build/fuzz/artifacts/$name-")
  [ "$workers" -gt 1 ] && options+=(-fork="$workers" -ignore_crashes=0)
  echo "-- $name (${seconds}s)"
  if ! "$exe" "${options[@]}" "${dirs[@]}" 2>"$log"; then
    tail -50 "$log"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (see .build/fuzz/artifacts/)"
  exit 1
fi
echo "fuzz: all targets ran without a finding"
