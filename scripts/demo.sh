#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts the local test
# service on loopback with the demo data set and its own certificate, runs
# demo/demo.php against it with the PHP module, then stops the service.
# Builds in build/, the release tree scripts/test.sh builds too; the C library
# is built as well, so the README's C example links after the demo alone.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "demo: checking the Debian packages (scripts/setup.sh)"
scripts/setup.sh
echo "demo: configuring build/"
scripts/configure.sh release build >/dev/null
echo "demo: building the PHP module, the C library and the local test service (a few minutes the first time)"
cmake --build build -j "$(nproc)" --target zud_adevoded_php zud_adevoded_api borehole-test-service
echo "demo: starting the local test service"

work=$(mktemp -d)
source scripts/test-service.sh
cleanup() {
  stop_test_services
  rm -rf "$work"
}
trap cleanup EXIT

scripts/make-certs.sh "$work"
start_test_service build/tools/borehole-test-service tools/demo_scenario.json "$work" "$work/port" || exit 1

ZUD_DEMO_HOST=127.0.0.1 ZUD_DEMO_PORT=$(cat "$work/port") ZUD_DEMO_CERT="$work/ca.pem" \
  php -n -d "extension=$PWD/build/php-extension/zud_adevoded.so" demo/demo.php
