#!/usr/bin/env bash
# The three programs' inputs and outputs as a user meets them: an output that
# is the input, a run that fails before writing, modes, read-only files,
# links, long names, devices, signals, a file that cannot grow, and inputs
# that cannot be read. Each row runs in a fresh directory holding the
# fixtures below; a row is a name, a command, the status it must end with and
# a check that must hold afterwards.
#
# usage: outputs_test.sh PIXASM PIXDIS PIXRENDER
set -u
ASM=$(realpath "$1")
DIS=$(realpath "$2")
REN=$(realpath "$3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The code of "linea 0 0 255 0" and "cs" in 7-bit coding: SO, the LINEA
# opcode, the points (0,0) and (255,0), CS.
CODE='\x0e\x28\x40\x40\x40\x58\x78\x78\x0c'

fixtures() {
  printf 'OLD\n' > old
  chmod 0600 old
  printf 'linea 0 0 255 0\ncs\n' > src.pix
  printf "$CODE" > code.nap
  printf "$CODE" > want.nap
  printf '\x89PNG\r\n\x1a\n' > png.sig
  mkdir a b
  cp code.nap a/x.nap
  cp code.nap b/x.nap
}

# No temporary is left in the directory.
no_temp() { ! ls -A | grep -q '^\.pix'; }
unchanged() { [ "$(cat "$1")" = OLD ]; }
is_code() { cmp -s "$1" want.nap; }
is_listing() { head -1 "$1" | grep -q '^\* Pixlens' && grep -q '^LINEA,(0,0),(255,0)' "$1"; }
is_png() { cmp -s -n 8 "$1" png.sig; }
mode_of() { stat -c %a "$1"; }
said() { grep -q "$1" err; }

# Runs a program whose standard input is a pipe kept open, waits for its
# temporary to appear (up to 20 s), sends it the signal, and answers its
# status.
signalled() {
  local sig=$1
  shift
  mkfifo feed
  env --default-signal="$sig" "$@" < feed 2> err &
  local pid=$!
  exec 7> feed
  for _ in $(seq 400); do
    ls -A | grep -q '^\.pix' && break
    sleep 0.05
  done
  kill -"$sig" "$pid"
  wait "$pid"
  local status=$?
  exec 7>&-
  return $status
}

# Fills a file that may grow to 1 KB at most: a write beyond fails, as on a
# full disk.
capped() { (ulimit -f 1; trap '' XFSZ; "$@"); }

# 20,000 letters: as text, a code longer than a capped file may hold.
text_of_a() { head -c 20000 /dev/zero | tr '\0' a; }

long=$(printf 'n%.0s' $(seq 251))  # with ".nap" or ".png": 255 bytes

rows() {
  cat <<'ROWS'
asm: output is the input                | $ASM -Outfile old < old 2> err                     | 1   | unchanged old && said 'is the input'
asm: output through a link to the input | ln -s old l; $ASM -Outfile l < old 2> err         | 1   | unchanged old
asm: bad switch, nothing written        | $ASM -Outfile old -Bogus < /dev/null 2> err        | 2   | unchanged old && no_temp
asm: a run replaces, keeping the mode   | $ASM -Outfile old < src.pix                        | 0   | is_code old && [ $(mode_of old) = 600 ] && no_temp
asm: read-only output refused           | chmod 0444 old; $ASM -Outfile old < src.pix 2> err | 1   | unchanged old && no_temp
asm: symlink written through            | ln -s old l; $ASM -Outfile l < src.pix             | 0   | [ -L l ] && is_code old
asm: hard links keep the new code       | ln old h; $ASM -Outfile old < src.pix              | 0   | is_code h && is_code old && no_temp
asm: 255-byte output name               | $ASM -Outfile $long.nap < src.pix                  | 0   | is_code $long.nap
asm: /dev/stdout written directly       | $ASM -Outfile /dev/stdout < src.pix > o            | 0   | is_code o
asm: a full file keeps the old one      | text_of_a > t; capped $ASM -Outfile old -Text < t 2> err | 1   | unchanged old && no_temp
asm: SIGINT removes the temporary       | signalled INT $ASM -Outfile old                    | 130 | unchanged old && no_temp
asm: SIGTERM removes the temporary      | signalled TERM $ASM -Outfile old                   | 143 | unchanged old && no_temp
asm: SIGHUP removes the temporary       | signalled HUP $ASM -Outfile old                    | 129 | unchanged old && no_temp
asm: standard input closed              | $ASM -Outfile old <&- 2> err                       | 2   | unchanged old && said 'Cannot read input'
asm: standard input a directory         | $ASM < . > o 2> err                                | 2   | said 'Cannot read input'
dis: output is the input                | $DIS -o code.nap code.nap 2> err                   | 3   | is_code code.nap && said 'is an input'
dis: output is the standard input       | $DIS -o code.nap - < code.nap 2> err               | 3   | is_code code.nap
dis: missing input, nothing written     | $DIS -o old missing.nap 2> err                     | 2   | unchanged old && no_temp
dis: missing input among others         | $DIS -o old missing.nap code.nap 2> err            | 2   | is_listing old
dis: a run replaces, keeping the mode   | $DIS -o old code.nap                               | 0   | is_listing old && [ $(mode_of old) = 600 ] && no_temp
dis: read-only output refused           | chmod 0444 old; $DIS -o old code.nap 2> err        | 3   | unchanged old && no_temp
dis: symlink written through            | ln -s old l; $DIS -o l code.nap                    | 0   | [ -L l ] && is_listing old
dis: hard links keep the new listing    | ln old h; $DIS -o old code.nap                     | 0   | is_listing h
dis: 255-byte output name               | $DIS -o $long.lst code.nap                         | 0   | is_listing $long.lst
dis: a FIFO written directly            | mkfifo f; cat f > o & $DIS -o f code.nap; wait     | 0   | is_listing o
dis: a full file keeps the old one      | head -c 20000 /dev/zero > z; capped $DIS -o old z 2> err | 3 | unchanged old && no_temp
dis: SIGTERM removes the temporary      | signalled TERM $DIS -o old -                       | 143 | unchanged old && no_temp
dis: SIGINT removes the temporary       | signalled INT $DIS -o old -                        | 130 | unchanged old && no_temp
dis: standard input closed              | $DIS -o old - <&- 2> err                           | 2   | unchanged old && said "Can't read"
dis: standard input a directory         | $DIS - < . > o 2> err                              | 2   | said "Can't read"
ren: output is the input                | $REN -f png -o code.nap code.nap 2> err            | 3   | is_code code.nap && said 'is the input'
ren: one name for two inputs refused    | $REN -d . a/x.nap b/x.nap 2> err                   | 1   | [ ! -e x.png ] && said 'both be drawn'
ren: a run replaces, keeping the mode   | $REN -f png -w 16 -o old code.nap                  | 0   | is_png old && [ $(mode_of old) = 600 ] && no_temp
ren: read-only output refused           | chmod 0444 old; $REN -f png -o old code.nap 2> err | 3   | unchanged old && no_temp
ren: symlink written through            | ln -s old l; $REN -f png -w 16 -o l code.nap       | 0   | [ -L l ] && is_png old
ren: hard links keep the new picture    | ln old h; $REN -f png -w 16 -o old code.nap        | 0   | is_png h
ren: 255-byte output name               | $REN -w 16 -o $long.png code.nap                   | 0   | is_png $long.png
ren: /dev/stdout written directly       | $REN -f png -w 16 -o /dev/stdout code.nap > o      | 0   | is_png o
ren: SIGINT removes the temporary       | signalled INT $REN -f png -o old -                 | 130 | unchanged old && no_temp
ren: SIGTERM removes the temporary      | signalled TERM $REN -f png -o old -                | 143 | unchanged old && no_temp
ren: SIGHUP removes the temporary       | signalled HUP $REN -f png -o old -                 | 129 | unchanged old && no_temp
ren: standard input closed              | $REN -f png -o old - <&- 2> err                    | 2   | unchanged old && no_temp
ren: an input that is a directory       | $REN -f png -o old a 2> err                        | 2   | unchanged old
ren: a name of no format refused        | $REN -o old code.nap 2> err                        | 1   | unchanged old && said 'cannot tell the format'
ROWS
}

failed=0
count=0
while IFS='|' read -r name command status check; do
  name=$(echo "$name" | sed 's/ *$//')
  status=$(echo "$status" | tr -d ' ')
  rm -rf "$work/t" && mkdir "$work/t" && cd "$work/t" || exit 1
  fixtures
  count=$((count + 1))
  eval "$command"
  got=$?
  if [ "$got" != "$status" ]; then
    echo "FAIL $name: status $got, not $status"
    [ -f err ] && sed 's/^/    /' err
    failed=$((failed + 1))
  elif ! eval "$check"; then
    echo "FAIL $name: $check"
    [ -f err ] && sed 's/^/    /' err
    failed=$((failed + 1))
  fi
done < <(rows)
cd "$work"
echo "$((count - failed)) of $count rows hold"
[ "$failed" = 0 ]
