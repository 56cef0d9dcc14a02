# Sourced by the scripts that run the local test service on loopback.
#   start_test_service SERVICE SCENARIO CERT_DIR PORT_FILE
#       starts it in the background with the scenario and the certificates
#       that make-certs.sh wrote to CERT_DIR, and waits (bounded) until it has
#       written its port to PORT_FILE; fails when it does not
#   stop_test_services
#       ends every service started so far
test_service_pids=()

start_test_service() {
  "$1" --scenario "$2" --cert "$3/server.pem" --key "$3/server.key" --port-file "$4" >/dev/null &
  test_service_pids+=($!)
  local _
  for _ in $(seq 200); do
    [ -s "$4" ] && return 0
    kill -0 "${test_service_pids[-1]}" 2>/dev/null || break
    sleep 0.05
  done
  echo "the test service did not start ($2)" >&2
  return 1
}

stop_test_services() {
  local pid
  for pid in "${test_service_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
