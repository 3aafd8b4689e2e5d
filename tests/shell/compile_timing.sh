#!/usr/bin/env bash
# Compile timing with -t: one "Compile time" line per pattern (also for one
# that fails to compile), and a "JIT compile" line when the pattern asks for
# JIT. The times themselves vary, so only the form of the lines is checked.
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '/abc/jit\n\n/a(/\n' > "$tmp/in"
fail=0
for width in 8 16 32; do
  args=(-q -t 3)
  [ $width != 8 ] && args+=("-$width")
  "$bin" "${args[@]}" "$tmp/in" > "$tmp/out" 2>&1 || { echo "FAIL: status $? ($width-bit)"; fail=1; }
  # Replace each time by T, then compare the whole output.
  sed -E 's/ [0-9]+\.[0-9]{4} milliseconds$/ T milliseconds/' "$tmp/out" > "$tmp/got"
  cat > "$tmp/want" <<'END'
/abc/jit
Compile time T milliseconds
JIT compile  T milliseconds

/a(/
Compile time T milliseconds
Failed: error 150 at offset 2: a group is not closed: ) is missing
END
  if ! cmp -s "$tmp/want" "$tmp/got"; then
    echo "FAIL ($width-bit)"
    diff -u "$tmp/want" "$tmp/got"
    fail=1
  fi
done
exit $fail
