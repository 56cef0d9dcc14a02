#!/usr/bin/env bash
# Runs the .phpt files of this folder with run-tests.php, in a temporary copy
# so that the result files never land in the source tree. With SERVICE (the
# borehole-test-service executable) it first starts two services on loopback
# with their own certificates: one serving scenario.json, one failing every
# call (failing.json); the tests find them in ZUD_TEST_*.
#   run-phpt.sh PHP RUN_TESTS MODULE SOURCE_DIR [SERVICE]
set -euo pipefail
php=$1 run_tests=$2 module=$3 src=$4 service=${5:-}

work=$(mktemp -d)
source "$src/../../scripts/test-service.sh"
cleanup() {
  stop_test_services
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/tests"
cp "$src"/*.phpt "$work/tests/"
if [ -n "$service" ]; then
  bash "$src/../../scripts/make-certs.sh" "$work/certs"
  start_test_service "$service" "$src/scenario.json" "$work/certs" "$work/good.port" || exit 1
  start_test_service "$service" "$src/failing.json" "$work/certs" "$work/failing.port" || exit 1
  export ZUD_TEST_HOST=127.0.0.1 ZUD_TEST_CERT="$work/certs/ca.pem" ZUD_TEST_SERVICE="$service" \
    ZUD_TEST_SERVER_CERT="$work/certs/server.pem" ZUD_TEST_SERVER_KEY="$work/certs/server.key" \
    ZUD_TEST_CASES="$src/../operations/cases"
  ZUD_TEST_PORT=$(cat "$work/good.port")
  ZUD_TEST_FAILING_PORT=$(cat "$work/failing.port")
  export ZUD_TEST_PORT ZUD_TEST_FAILING_PORT
fi

cd "$work/tests"
export NO_INTERACTION=1 REPORT_EXIT_STATUS=1
"$php" "$run_tests" -q -p "$php" -n -d "extension=$module" --show-diff --no-color "$work/tests"
