#!/usr/bin/env bash
# Installs a build into a temporary prefix, then uses the installed files
# only: a C program built through pkg-config, a CMake project through
# find_package (on the shared and on the static library), and the Python
# module, each compared with what the installed programs write.
#   tests/install/run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# The programs' own output for the bundled picture.
ref=$tmp/ref
mkdir -p "$ref"
"$prefix/bin/pixasm" < "$root/examples/cottage.pix" > "$ref/code.nap"
"$prefix/bin/pixdis" - < "$ref/code.nap" > "$ref/listing.txt"
"$prefix/bin/pixdis" -r - < "$ref/code.nap" > "$ref/relisting.txt"
"$prefix/bin/pixrender" -o - - < "$ref/code.nap" > "$ref/picture.png"
"$prefix/bin/pixrender" -o - -w 640 -f svg -a - < "$ref/code.nap" > "$ref/drawing.svg"

# Runs a consumer and compares what it wrote with the programs' files.
check() {
  local name=$1 exe=$2
  local out=$tmp/out-$name
  mkdir -p "$out"
  "$exe" "$root/examples/cottage.pix" "$out" >/dev/null
  for f in code.nap listing.txt relisting.txt picture.png drawing.svg; do
    cmp "$ref/$f" "$out/$f"
  done
  echo "ok: $name"
}

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cc -std=c11 -Wall -Wextra -Werror "$here/consumer.c" -o "$tmp/consumer-pkg-config" \
  $(pkg-config --cflags --libs pix) -Wl,-rpath,"$(pkg-config --variable=libdir pix)"
check pkg-config "$tmp/consumer-pkg-config"

cmake -S "$here/cmake" -B "$tmp/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$tmp/cmake" >/dev/null
check find_package "$tmp/cmake/consumer"
check find_package-static "$tmp/cmake/consumer_static"

module=$(find "$prefix" -name 'pix.cpython-*.so' -print -quit)
[ -n "$module" ] || { echo "the Python module pix was not installed" >&2; exit 1; }
PIX_PREFIX=$prefix PYTHONPATH=$(dirname "$module") /usr/bin/python3 "$here/test_pix.py" -q
