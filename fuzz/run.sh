#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) and runs each for
# the given number of seconds (default 60), seeded with the examples and, when
# present, the real code files in ../shared/corpus. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
corpus_dir=${2:-../shared/corpus}

CXX=clang++ cmake -B build-fuzz -DPIX_FUZZ=ON -DPIX_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" >/dev/null
cmake --build build-fuzz -j2 --target fuzz_pixasm fuzz_pixdis fuzz_pixrender fuzz_roundtrip fuzz_picture pixasm >/dev/null

work=build-fuzz/corpus
mkdir -p "$work/asm" "$work/dis" "$work/render" "$work/roundtrip" "$work/picture" build-fuzz/findings
# Picture reader seeds: tiny PNG (RGB, palette, alpha, interlaced) and JPEG (colour, grey) pictures.
cp fuzz/pictures/* "$work/picture/"
for src in examples/*.pix; do
  name=$(basename "$src" .pix)
  # Seeds: switch byte 0 (7-bit) and 1 (8-bit) in front of the source.
  { printf '\000'; cat "$src"; } > "$work/asm/$name.7"
  { printf '\001'; cat "$src"; } > "$work/asm/$name.8"
  { printf '\140'; cat "$src"; } > "$work/asm/$name.u"  # -Places -Utf8
  { printf '\000'; build-fuzz/pixasm < "$src"; } > "$work/dis/$name.7" || true
  { printf '\000'; build-fuzz/pixasm -Bit8 < "$src"; } > "$work/dis/$name.8" || true
  # Renderer seeds: byte 0 picks the picture width.
  { printf '\000'; build-fuzz/pixasm < "$src"; } > "$work/render/$name.7" || true
  { printf '\001'; build-fuzz/pixasm -Bit8 < "$src"; } > "$work/render/$name.8" || true
  # ... and bits 4-5 the writer: 1 SVG, 2 animated SVG, 3 animated PNG.
  { printf '\020'; build-fuzz/pixasm < "$src"; } > "$work/render/$name.svg" || true
  { printf '\040'; build-fuzz/pixasm < "$src"; } > "$work/render/$name.asvg" || true
  { printf '\060'; build-fuzz/pixasm < "$src"; } > "$work/render/$name.apng" || true
  { printf '\000'; build-fuzz/pixasm < "$src"; } > "$work/roundtrip/$name.7" || true
  { printf '\000'; build-fuzz/pixasm -Bit8 < "$src"; } > "$work/roundtrip/$name.8" || true
done
if [ -d "$corpus_dir" ]; then
  for f in "$corpus_dir"/*; do
    [ -f "$f" ] || continue
    { printf '\002'; head -c 20000 "$f"; } > "$work/dis/real-$(basename "$f")"
    { printf '\000'; head -c 20000 "$f"; } > "$work/render/real-$(basename "$f")"
    # Round trip seeds: byte 0 picks the options (0: -b).
    { printf '\000'; head -c 4000 "$f"; } > "$work/roundtrip/real-$(basename "$f")"
  done
fi

status=0
for target in pixdis pixasm pixrender roundtrip picture; do
  dir=$work/${target#pix}
  # The picture reader is one small unit: a third of the time is enough.
  time_for=$seconds
  [ "$target" = picture ] && time_for=$(( (seconds + 2) / 3 ))
  echo "fuzzing $target for ${time_for}s"
  if ! build-fuzz/fuzz_$target "$dir" -max_total_time="$time_for" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=0 -artifact_prefix=build-fuzz/findings/$target- \
      >build-fuzz/$target.log 2>&1; then
    echo "fuzz_$target found a failure:"; tail -40 build-fuzz/$target.log; status=1
  else
    grep -E '^#[0-9]+.*DONE' build-fuzz/$target.log | tail -1 || true
  fi
done
exit $status
