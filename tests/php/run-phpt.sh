#!/usr/bin/env bash
# Runs the .phpt files of this folder with run-tests.php, in a temporary copy
# so that the result files never land in the source tree.
#   run-phpt.sh PHP RUN_TESTS MODULE SOURCE_DIR
set -euo pipefail
php=$1 run_tests=$2 module=$3 src=$4

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

cp "$src"/*.phpt "$work"/
cd "$work"
export NO_INTERACTION=1 REPORT_EXIT_STATUS=1
"$php" "$run_tests" -q -p "$php" -n -d "extension=$module" --show-diff --no-color "$work"
