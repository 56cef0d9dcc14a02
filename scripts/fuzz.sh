#!/usr/bin/env bash
# Builds the libFuzzer targets (the sanitizer build, .build/sanitize, with
# clang) and runs each for a given time, as many side by side as there are CPUs.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 20, the short runs of scripts/test.sh); the
# targets named (default: every fuzz/fuzz_*.cpp). Each run starts from the
# committed seeds in fuzz/corpus/TARGET and keeps what it finds in
# .build/fuzz/corpus/TARGET, so later runs go on from there. A finding is
# written to .build/fuzz/artifacts/ and reproduced with
#   .build/sanitize/fuzz/TARGET .build/fuzz/artifacts/TARGET-crash-...
# Every target runs even when another one failed; the exit status is 1 when
# any did. FUZZ_JOBS=N runs N targets at a time (default: the number of CPUs);
# FUZZ_WORKERS=N runs N fuzzing processes per target (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
[ $# -gt 0 ] && shift
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
workers=${FUZZ_WORKERS:-1}
jobs=${FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] || jobs=1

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

scripts/configure.sh sanitize .build/sanitize >/dev/null
cmake --build .build/sanitize -j "$(nproc)" --target "${targets[@]}"
mkdir -p .build/fuzz/corpus .build/fuzz/artifacts

# One target's run; its output goes to its log.
run() {
  local name=$1
  local corpus=.build/fuzz/corpus/$name
  mkdir -p "$corpus"
  local dirs=("$corpus")
  [ -d "fuzz/corpus/$name" ] && dirs+=("fuzz/corpus/$name")
  local options=(-max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0
                 -artifact_prefix=".build/fuzz/artifacts/$name-")
  [ "$workers" -gt 1 ] && options+=(-fork="$workers" -ignore_crashes=0)
  ".build/sanitize/fuzz/$name" "${options[@]}" "${dirs[@]}" 2>".build/fuzz/$name.log"
}

echo "-- ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
declare -A running=()  # pid -> target
failed=()
reap() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local name=${running[$pid]}
  unset "running[$pid]"
  if [ "$status" -eq 0 ]; then
    echo "-- $name: no finding"
  else
    echo "-- $name: exit status $status"
    tail -50 ".build/fuzz/$name.log"
    failed+=("$name")
  fi
}
for name in "${targets[@]}"; do
  [ ${#running[@]} -lt "$jobs" ] || reap
  run "$name" &
  running[$!]=$name
done
while [ ${#running[@]} -gt 0 ]; do reap; done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (see .build/fuzz/artifacts/)"
  exit 1
fi
echo "fuzz: all targets ran without a finding"
