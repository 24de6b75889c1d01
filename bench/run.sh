#!/usr/bin/env bash
# Builds optimised binaries and prints the benchmark figures.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DPIX_TESTS=OFF >/dev/null
cmake --build build-bench -j >/dev/null
python3 bench/bench.py build-bench "${1:-../shared/corpus}"
