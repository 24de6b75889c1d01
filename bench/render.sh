#!/usr/bin/env bash
# Builds optimised binaries and prints pixrender's drawing figures beside the
# SVG route through rsvg-convert.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DPIX_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target pixrender >/dev/null
python3 bench/render_bench.py build-bench "${1:-../shared/corpus}"
