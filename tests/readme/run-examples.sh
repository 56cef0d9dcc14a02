#!/usr/bin/env bash
# Runs the README's examples as a reader would: the PHP script and the C
# program (compiled with the README's own command line) against the local
# test service started with the README's demo data. Only the port and the
# certificate directory differ: this run's service and certificates.
#   run-examples.sh SOURCE_DIR LIB_DIR SERVICE PHP MODULE
set -euo pipefail
src=$1 libdir=$2 service=$3 php=$4 module=$5
readme=$src/README.md

work=$(mktemp -d)
source "$src/scripts/test-service.sh"
cleanup() {
  stop_test_services
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "readme examples: $*" >&2; exit 1; }

# block LANG: the first fenced block of that language.
block() { awk -v open='```'"$1" '$0 == open { on = 1; next } on && $0 == "```" { exit } on' "$readme"; }
# line TEXT: the README's indented command line that begins with TEXT.
line() { sed -n "s/^    \($1.*\)$/\1/p" "$readme" | head -n 1; }

bash "$src/scripts/make-certs.sh" "$work/certs"
start_test_service "$service" "$src/tools/demo_scenario.json" "$work/certs" "$work/port" || exit 1
port=$(cat "$work/port")

# The README names port 50051 and certificates in /tmp/zud.
grep -q -- '--port 50051' "$readme" || fail "the service command no longer names port 50051"
localize() { sed -e "s/50051/$port/g" -e "s|/tmp/zud/|$work/certs/|g"; }
expect_boreholes() {  # NAME OUTPUT
  case $2 in '{"BH-1001":{"id":"BH-1001",'*'"BH-1003":'*) ;; *) fail "$1 printed: $2" ;; esac
}

# take_example LANG: the README's example in that language, for this run's
# service, as example.LANG.
take_example() {
  block "$1" >"$work/readme.$1"
  grep -q 50051 "$work/readme.$1" && grep -q /tmp/zud/ca.pem "$work/readme.$1" ||
    fail "no $1 example for the local service"
  localize <"$work/readme.$1" >"$work/example.$1"
}

take_example php
out=$("$php" -n -d "extension=$module" "$work/example.php" 2>"$work/php.err") || fail "PHP example failed: $(cat "$work/php.err")"
[ ! -s "$work/php.err" ] || fail "PHP example wrote to standard error: $(cat "$work/php.err")"
expect_boreholes "PHP example" "$out"

take_example c
compile=$(line 'cc example.c')
run=$(line 'LD_LIBRARY_PATH=')
[ -n "$compile" ] && [ -n "$run" ] || fail "no compile or run line for the C example"
# From the source tree, as the README says, with this tree's library folder.
compile=${compile//-Ic-api\/include/-I$src/c-api/include}
compile=${compile//build\/c-api/$libdir}
run=${run//build\/c-api/$libdir}
(cd "$work" && eval "$compile" && eval "$run" >c.out) || fail "C example failed: $compile; $run"
expect_boreholes "C example" "$(cat "$work/c.out")"
echo "readme examples: PHP and C examples printed the demo boreholes"
