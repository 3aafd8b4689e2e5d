#!/usr/bin/env bash
# The line buffers cannot be enlarged: a line far longer than the address
# space allowed by `ulimit -v` ends the process at once with the "malloc
# failed" message (naming the doubled size that was refused), status 1, and
# nothing on standard output.
. "$(dirname "$0")/common.bash"

limit_kib=32000
if ! (ulimit -v "$limit_kib" && "$bin" -version) >/dev/null 2>&1; then
  # A sanitizer build reserves far more address space than this at start.
  echo "vorlotest does not start within ulimit -v $limit_kib: case skipped"
  finish
fi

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

finish
