#!/usr/bin/env bash
# Buffers refused under `ulimit -v`: the process ends at once with status 1
# and the "malloc failed" message naming the refused size. A line far longer
# than the limit allows fails while the line buffers double; a pattern that
# fits in them fails when it is converted to 16 or 32 bits.
. "$(dirname "$0")/common.bash"

limit_kib=32000
if ! (ulimit -v "$limit_kib" && "$bin" -version) >/dev/null 2>&1; then
  # A sanitizer build reserves far more address space than this at start.
  echo "vorlotest does not start within ulimit -v $limit_kib: cases skipped"
  finish
fi

# The line buffers.

# 16 MB of text on one line: the two line buffers would need 2 x 25.6 MB.
head -c 16000000 /dev/zero | tr '\0' a >"$work/long.txt"
echo >>"$work/long.txt"
(ulimit -v "$limit_kib" && exec "$bin" -q "$work/long.txt") >"$work/out" 2>"$work/err"
status=$?
if [ "$status" != 1 ]; then
  echo "FAIL: exit status $status, expected 1"
  failures=$((failures + 1))
fi
if [ -s "$work/out" ]; then
  echo "FAIL: standard output is not empty"
  failures=$((failures + 1))
fi
# The refused size is 50,000 doubled one or more times.
err=$(cat "$work/err")
if [[ $err =~ ^vorlotest:\ malloc\(([0-9]+)\)\ failed$ ]]; then
  size=${BASH_REMATCH[1]}
  while [ $((size % 2)) = 0 ] && [ "$size" -gt 50000 ]; do size=$((size / 2)); done
  if [ "$size" != 50000 ] || [ "${BASH_REMATCH[1]}" = 50000 ]; then
    echo "FAIL: refused size ${BASH_REMATCH[1]} is not 50000 doubled"
    failures=$((failures + 1))
  fi
else
  echo "FAIL: standard error is '$err'"
  failures=$((failures + 1))
fi

# The conversion buffers: a pattern of 48,000,000 characters needs line
# buffers of 51,200,000 bytes each, which fit, and then 2 x 48,000,000 + 2
# bytes in 16 bits or 4 x 48,000,000 + 4 in 32 bits, which do not. The
# pattern line is echoed before it is converted.
limit_kib=185000
{ printf /; head -c 48000000 /dev/zero | tr '\0' a; printf '/\n'; } >"$work/pattern.txt"
for case in "16 96000002" "32 192000004"; do
  read -r width size <<<"$case"
  (ulimit -v "$limit_kib" && exec "$bin" -q "-$width" "$work/pattern.txt") >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 1 ] || { echo "FAIL $width-bit: exit status $status, expected 1"; failures=$((failures + 1)); }
  compare_file "$width-bit: echoed pattern line" "$work/pattern.txt" "$work/out"
  printf 'vorlotest: malloc(%s) failed for pbuffer%s\n' "$size" "$width" >"$work/want_err"
  compare_file "$width-bit: standard error" "$work/want_err" "$work/err"
done

finish
