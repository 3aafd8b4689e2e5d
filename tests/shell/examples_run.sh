#!/usr/bin/env bash
# Every script in examples/ runs to the end with status 0, without a message
# about the script ("** ...") or a failure line, so the examples stay usable.
. "$(dirname "$0")/common.bash"

for example in "$(dirname "$0")"/../../examples/*.txt; do
  "$bin" -q "$example" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  if [ "$status" != 0 ] || [ -s "$work/err" ] || grep -qE '^(\*\* |Failed)' "$work/out"; then
    echo "FAIL $(basename "$example"): status $status"
    grep -E '^(\*\* |Failed)' "$work/out" | head -5
    head -5 "$work/err"
    failures=$((failures + 1))
  fi
done

finish
