#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts the local test
# service on loopback with the demo data set and its own certificate, runs
# demo/demo.php against it with the PHP module, then stops the service.
# Builds in build/, the release tree scripts/test.sh builds too.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "demo: checking the Debian packages (scripts/setup.sh)"
scripts/setup.sh
echo "demo: configuring build/"
scripts/configure.sh release build >/dev/null
echo "demo: building the PHP module and the local test service (a few minutes the first time)"
cmake --build build -j "$(nproc)" --target zud_adevoded_php borehole-test-service
echo "demo: starting the local test service"

work=$(mktemp -d)
service=
cleanup() {
  if [ -n "$service" ]; then kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

scripts/make-certs.sh "$work"
build/tools/borehole-test-service --scenario tools/demo_scenario.json --cert "$work/server.pem" --key "$work/server.key" \
  --port-file "$work/port" >/dev/null &
service=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  kill -0 "$service" 2>/dev/null || { echo "demo: the test service did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/port" ] || { echo "demo: the test service did not report its port" >&2; exit 1; }

ZUD_DEMO_HOST=127.0.0.1 ZUD_DEMO_PORT=$(cat "$work/port") ZUD_DEMO_CERT="$work/ca.pem" \
  php -n -d "extension=$PWD/build/php-extension/zud_adevoded.so" demo/demo.php
