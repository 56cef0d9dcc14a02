#!/usr/bin/env bash
# Makes certificates for tests and the demo with the openssl command: EC P-256
# keys, valid for 3 days. The only place that knows how; the C++ tests call it too.
#
#   make-certs.sh DIR
#       a CA and a server certificate for localhost and 127.0.0.1 signed by it:
#       DIR/ca.pem  DIR/server.pem  DIR/server.key
#   make-certs.sh ca CERT KEY NAME
#       a certificate authority with the common name NAME
#   make-certs.sh server CERT KEY CA_CERT CA_KEY NAME [ALT_NAME...]
#       a server certificate for NAME signed by the CA; alternative names that are
#       IP addresses become IP entries, the others DNS entries
#   make-certs.sh der PEM_CERT OUT
#       the certificate in DER form
#   make-certs.sh trusted PEM_CERT OUT
#       the certificate as a TRUSTED CERTIFICATE block (openssl x509 -trustout)
#
# Quiet on success; on failure openssl's output goes to standard error.
set -euo pipefail

newkey=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

quiet() {
  local out
  if ! out=$("$@" 2>&1); then
    printf 'make-certs: %s failed:\n%s\n' "$*" "$out" >&2
    return 1
  fi
}

ca() {
  local cert=$1 key=$2 name=$3
  quiet openssl req -x509 -new "${newkey[@]}" -keyout "$key" -out "$cert" -days 3 -subj "/CN=$name" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}

server() {
  local cert=$1 key=$2 ca_cert=$3 ca_key=$4 name=$5
  shift 5
  local san="" alt
  for alt in "$@"; do
    if [[ $alt =~ ^[0-9.]+$ || $alt == *:* ]]; then san+="${san:+,}IP:$alt"; else san+="${san:+,}DNS:$alt"; fi
  done
  printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
    "extendedKeyUsage=serverAuth" ${san:+"subjectAltName=$san"} >"$tmp/ext"
  quiet openssl req -new "${newkey[@]}" -keyout "$key" -out "$tmp/csr" -subj "/CN=$name"
  quiet openssl x509 -req -in "$tmp/csr" -CA "$ca_cert" -CAkey "$ca_key" -CAcreateserial -CAserial "$tmp/srl" \
    -out "$cert" -days 3 -extfile "$tmp/ext"
}

der() {
  quiet openssl x509 -in "$1" -outform DER -out "$2"
}

trusted() {
  quiet openssl x509 -in "$1" -trustout -out "$2"
}

usage() {
  sed -n '5,16s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

case ${1:-} in
  ca) [ $# -eq 4 ] || usage; shift; ca "$@" ;;
  server) [ $# -ge 6 ] || usage; shift; server "$@" ;;
  der) [ $# -eq 3 ] || usage; shift; der "$@" ;;
  trusted) [ $# -eq 3 ] || usage; shift; trusted "$@" ;;
  "" | -*) usage ;;
  *)
    [ $# -eq 1 ] || usage
    dir=$1
    mkdir -p "$dir"
    ca "$dir/ca.pem" "$dir/ca.key" "zud_adevoded local CA"
    server "$dir/server.pem" "$dir/server.key" "$dir/ca.pem" "$dir/ca.key" localhost localhost 127.0.0.1
    ;;
esac
