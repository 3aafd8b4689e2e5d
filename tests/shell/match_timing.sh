#!/usr/bin/env bash
# Match timing with -tm: one "Match time" line before every match call of a
# line, global iterations included, and the refusal to time DFA restarts.
# The times themselves vary, so only the form of the lines is checked.
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '/abc/\nabc\nxabcyabc\\=g\nxyz\nabc\\=dfa,dfa_restart\n' > "$tmp/in"
fail=0
for width in 8 16 32; do
  args=(-q -tm 3)
  [ $width != 8 ] && args+=("-$width")
  "$bin" "${args[@]}" "$tmp/in" > "$tmp/out" 2>&1 || { echo "FAIL: status $? ($width-bit)"; fail=1; }
  sed -E 's/ [0-9]+\.[0-9]{4} milliseconds$/ T milliseconds/' "$tmp/out" > "$tmp/got"
  cat > "$tmp/want" <<'END'
/abc/
abc
Match time T milliseconds
 0: abc
xabcyabc\=g
Match time T milliseconds
 0: abc
Match time T milliseconds
 0: abc
Match time T milliseconds
xyz
Match time T milliseconds
No match
abc\=dfa,dfa_restart
Timing DFA restarts is not supported
END
  if ! cmp -s "$tmp/want" "$tmp/got"; then
    echo "FAIL ($width-bit)"
    diff -u "$tmp/want" "$tmp/got"
    fail=1
  fi
done
exit $fail
