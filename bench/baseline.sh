#!/usr/bin/env bash
# The baseline score: pixrender's pictures of the corpus against the
# reference pictures, for each terminal choice. strict draws as the
# standard's letter (the renderer before terminal profiles) and is the
# yardstick; auto is the default.
#   bench/baseline.sh [CORPUS_ROOT]     (default ../shared, which holds
#                                        corpus/, baselines/ and tools/)
# Prints one line per choice: median content score (fine score) and files
# scoring 0.90 or more. Needs /usr/bin/python3 with numpy and PIL.
set -euo pipefail
cd "$(dirname "$0")/.."
shared=${1:-../shared}
score=$shared/tools/baseline-score.py
if [ ! -d "$shared/corpus" ] || [ ! -d "$shared/baselines" ] || [ ! -f "$score" ]; then
  echo "no corpus, reference pictures or scoring tool under $shared: nothing to score"
  exit 0
fi
cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DPIX_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target pixrender >/dev/null
pixrender=$PWD/build-bench/pixrender
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "baseline score: corpus pictures against the reference pictures at 1024 x 768"
for terminal in strict standard prodigy auto; do
  # The tool's last line: "N drawn, median M (fine F), K of N files >= 0.90".
  last=$(/usr/bin/python3 "$score" "$pixrender" --out "$out/$terminal" -- -t "$terminal" | tail -n 1)
  printf '  %-9s %s\n' "$terminal" "$last"
done
