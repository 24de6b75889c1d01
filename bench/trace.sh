#!/usr/bin/env bash
# Builds optimised binaries and prints pixtrace's quality figures beside the
# grid of cells at the same bytes, for each bench picture (bench/pictures).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DPIX_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target pixtrace pixrender pixasm >/dev/null
/usr/bin/python3 bench/trace_bench.py build-bench "$@"
