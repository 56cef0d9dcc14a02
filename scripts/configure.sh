#!/usr/bin/env bash
# Configures a build tree from a preset of CMakePresets.json.
#   configure.sh PRESET DIR      (DIR: the preset's build tree)
# A tree that is already configured keeps its generator: one made with a plain
# `cmake -S . -B build` (Unix Makefiles) is reconfigured in place with the
# preset's settings instead of being refused for the preset's Ninja. A plain
# configure of a tree made here keeps Ninja and the preset's settings.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: scripts/configure.sh PRESET DIR" >&2; exit 2; }
preset=$1 dir=$2
args=(--preset "$preset")
if [ -f "$dir/CMakeCache.txt" ]; then
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt")
  [ -z "$generator" ] || args+=(-G "$generator")
fi
exec cmake "${args[@]}"
