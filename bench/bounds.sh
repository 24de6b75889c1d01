#!/usr/bin/env bash
# The work bounds: draws the storms of bench/storms.py (small inputs that ask
# for hours of work or gigabytes of output) in every format and prints, for
# each, the input size, the time, the peak memory and the output size, under
# the goal as the yardstick: 5 s, 4 x W x H + 64 MB of memory, 64 MB of output.
#
# usage: bench/bounds.sh [PIXRENDER [WIDTH [TIMEOUT [FORMAT...]]]]
#   PIXRENDER  a pixrender binary (default: an optimised build in build-bench)
#   WIDTH      the raster width (default 8192)
#   TIMEOUT    seconds before a run is stopped and shown as "> TIMEOUT s" (default 60)
# Time is the wall clock, cpu the user and system time (the figure to trust
# on a busy machine).
#   FORMAT     png, svg, apng, asvg (default: all four)
# A run is also stopped at MEM_GB (default 8) GB of address space ("> N GB").
set -uo pipefail
cd "$(dirname "$0")/.."
if [ $# -ge 1 ] && [ -n "$1" ]; then
  pixrender=$(realpath "$1")
else
  cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DPIX_TESTS=OFF >/dev/null
  cmake --build build-bench -j2 --target pixrender pixasm >/dev/null
  pixrender=$PWD/build-bench/pixrender
fi
width=${2:-8192}
limit=${3:-60}
shift $(($# < 3 ? $# : 3))
formats=("$@")
mem_gb=${MEM_GB:-8}
[ ${#formats[@]} -eq 0 ] && formats=(png svg apng asvg)

pixasm=$(dirname "$pixrender")/pixasm
[ -x "$pixasm" ] || pixasm=$PWD/build-bench/pixasm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/storms.py "$pixasm" "$work/in"

height=$((width * 3 / 4))
goal_mb=$(((4 * width * height >> 20) + 64))
printf '%-13s %9s %-5s %8s %7s %8s %8s  %s\n' storm "in bytes" fmt "time s" "cpu s" "peak MB" "out MB" "bound reached"
printf '%-13s %9s %-5s %8s %7s %8s %8s  %s\n' "(goal)" "" "" "5" "" "$goal_mb" "64" ""
for input in "$work"/in/*.nap; do
  name=$(basename "$input" .nap)
  bytes=$(stat -c %s "$input")
  for format in "${formats[@]}"; do
    case $format in
      png) args=(-f png) ;;
      svg) args=(-f svg) ;;
      apng) args=(-a -f png) ;;
      asvg) args=(-a -f svg) ;;
    esac
    out=$work/out
    rm -f "$out"
    # Run under GNU time in the background; past the time limit the
    # program (the child of time) is stopped.
    start=$(date +%s.%N)
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
      prlimit --as=$((mem_gb << 30)) "$pixrender" -w "$width" "${args[@]}" -o "$out" "$input" 2> "$work/err" > /dev/null &
    tpid=$!
    killed=
    while kill -0 "$tpid" 2> /dev/null; do
      if [ -z "$killed" ] && awk -v s="$start" -v n="$(date +%s.%N)" -v l="$limit" 'BEGIN { exit !(n - s > l) }'; then
        child=$(pgrep -P "$tpid")
        [ -n "$child" ] && kill -KILL "$child"
        killed=1
      fi
      sleep 0.02
    done
    wait "$tpid" 2> /dev/null
    read -r seconds user sys kb < <(tail -1 "$work/time")
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    [ -n "$killed" ] && seconds="> $limit" && cpu="-"
    if grep -q -i "bad_alloc\|memory too small\|cannot allocate" "$work/err"; then
      kb="> $mem_gb GB"
    else
      kb=$((kb / 1024))
    fi
    size=-
    [ -f "$out" ] && size=$(awk -v b="$(stat -c %s "$out")" 'BEGIN { printf "%.2f", b / 1048576 }')
    bound=$(grep -o 'bound of [^(;]*' "$work/err" | head -1 | sed 's/^bound of //; s/ *$//')
    [ -n "$killed" ] && bound="(stopped)"
    printf '%-13s %9s %-5s %8s %7s %8s %8s  %s\n' "$name" "$bytes" "$format" "$seconds" "$cpu" "$kb" "$size" "$bound"
  done
done
