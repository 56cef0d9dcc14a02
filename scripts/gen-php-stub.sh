#!/usr/bin/env bash
# Regenerates php-extension/src/zud_adevoded_arginfo.h from
# php-extension/zud_adevoded.stub.php with PHP's own gen_stub.php, which loads
# PHP-Parser from its own folder: it runs from a temporary copy whose parser
# folder points at Debian's php-parser package.
#   gen-php-stub.sh [OUT_DIR]   (default: php-extension/src)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/php-extension/src}
gen=$(ls /usr/lib/php/*/build/gen_stub.php | head -n 1)
parser=/usr/share/php/PhpParser
[ -f "$gen" ] || { echo "gen-php-stub: gen_stub.php not found (php8.2-dev)" >&2; exit 1; }
[ -d "$parser" ] || { echo "gen-php-stub: $parser not found (php-parser)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$gen" "$work/gen_stub.php"
version=$(sed -n 's/^ *\$version = "\([0-9.]*\)";/\1/p' "$gen" | head -n 1)
mkdir -p "$work/PHP-Parser-$version"
ln -s "$(dirname "$parser")" "$work/PHP-Parser-$version/lib"
cp "$root/php-extension/zud_adevoded.stub.php" "$work/"
php "$work/gen_stub.php" -f "$work/zud_adevoded.stub.php" >/dev/null
mkdir -p "$out"
cp "$work/zud_adevoded_arginfo.h" "$out/zud_adevoded_arginfo.h"
