#!/usr/bin/env bash
# Runs one script test: vorlotest [width option] [NAME.args] NAME.in, then
# compares standard output with the expected file, the exit status with
# NAME.status (default 0) and standard error with NAME.err (default: empty).
# Usage: run_script.sh VORLOTEST DIR NAME WIDTH
set -u
bin=$1 dir=$2 name=$3 width=$4
cd "$dir" || exit 2
args=()
[ "$width" != 8 ] && args+=("-$width")
if [ -f "$name.args" ]; then
  read -r -a extra < "$name.args"
  args+=("${extra[@]}")
fi
expected=$name.out
[ -f "$name.$width.out" ] && expected=$name.$width.out
want_status=0
[ -f "$name.status" ] && want_status=$(tr -d ' \n' < "$name.status")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bin" "${args[@]}" "$name.in" > "$tmp/out" 2> "$tmp/err" < /dev/null
status=$?
fail=0
if ! cmp -s "$tmp/out" "$expected"; then
  echo "FAIL $name ($width-bit): output differs from $expected"
  diff -u "$expected" "$tmp/out" | head -n 40
  fail=1
fi
if [ "$status" != "$want_status" ]; then
  echo "FAIL $name ($width-bit): exit status $status, expected $want_status"
  fail=1
fi
want_err=/dev/null
[ -f "$name.err" ] && want_err=$name.err
if ! cmp -s "$tmp/err" "$want_err"; then
  echo "FAIL $name ($width-bit): standard error differs from $want_err"
  diff -u "$want_err" "$tmp/err" | head -n 20
  fail=1
fi
exit $fail
