#!/usr/bin/env bash
# Makes a certificate authority and a server certificate for 127.0.0.1 and
# localhost signed by it (EC P-256, valid for 3 days) in DIR:
#   DIR/ca.pem  DIR/server.pem  DIR/server.key
set -euo pipefail
dir=$1
mkdir -p "$dir"
newkey=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 -new "${newkey[@]}" -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 3 \
  -subj "/CN=zud_adevoded local CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -new "${newkey[@]}" -keyout "$dir/server.key" -out "$dir/server.csr" -subj "/CN=localhost" 2>/dev/null
cat >"$dir/server.ext" <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT
openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
  -CAserial "$dir/ca.srl" -out "$dir/server.pem" -days 3 -extfile "$dir/server.ext" 2>/dev/null
