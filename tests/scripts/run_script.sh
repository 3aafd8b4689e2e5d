#!/usr/bin/env bash
# Runs one script test: vorlotest [width option] [NAME.args] NAME.in, then
# compares standard output with the expected file, the exit status with
# NAME.status (default 0) and standard error with NAME.err (default: empty).
#
# With MODE jit it is the dual run: the same script again with -jit, so that
# every pattern is JIT-compiled and matched by its JIT code where it has
# some, against the same expected output. Lines that differ by design are
# taken out of both outputs first:
#   - "Memory allocation (JIT code)" lines (-jit asks for them with memory);
#   - the "Minimum heap/match/depth limit" lines of find_limits (the JIT has
#     no heap or depth limit, and counts match steps its own way);
#   - "JIT" in the list of settings the POSIX interface ignores (a line
#     left with no setting goes).
# Scripts whose output differs otherwise by design (allusedtext, which the
# JIT does not support) are listed in jit-dual-run.skip and not run (exit 77).
# Usage: run_script.sh VORLOTEST DIR NAME WIDTH [jit]
set -u
bin=$1 dir=$2 name=$3 width=$4 mode=${5:-}
cd "$dir" || exit 2
args=()
label="$width-bit"
if [ "$mode" = jit ]; then
  if grep -qx "$name" jit-dual-run.skip 2>/dev/null; then
    echo "skipped: $name is in jit-dual-run.skip"
    exit 77
  fi
  args+=(-jit)
  label="$width-bit, -jit"
fi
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
normalise() {
  if [ "$mode" = jit ]; then
    sed -e '/^Memory allocation (JIT code): /d' \
        -e '/^Minimum \(heap\|match\|depth\) limit = /d' \
        -e '/^\*\* Ignored with POSIX interface:/s/ JIT//' \
        -e '/^\*\* Ignored with POSIX interface:$/d' "$1"
  else
    cat "$1"
  fi
}
"$bin" "${args[@]}" "$name.in" > "$tmp/out" 2> "$tmp/err" < /dev/null
status=$?
normalise "$tmp/out" > "$tmp/got"
normalise "$expected" > "$tmp/want"
fail=0
if ! cmp -s "$tmp/got" "$tmp/want"; then
  echo "FAIL $name ($label): output differs from $expected${mode:+ (normalised)}"
  diff -u "$tmp/want" "$tmp/got" | head -n 40
  fail=1
fi
if [ "$status" != "$want_status" ]; then
  echo "FAIL $name ($label): exit status $status, expected $want_status"
  fail=1
fi
want_err=/dev/null
[ -f "$name.err" ] && want_err=$name.err
if ! cmp -s "$tmp/err" "$want_err"; then
  echo "FAIL $name ($label): standard error differs from $want_err"
  diff -u "$want_err" "$tmp/err" | head -n 20
  fail=1
fi
exit $fail
