#!/usr/bin/env bash
# Timed DFA matching with -tm: one "Match time" line before the DFA match
# that is shown, with every match end; the times themselves vary, so only
# the form of the lines is checked.
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '/a+|b/\nxaab\\=dfa\nxaab\\=dfa,dfa_shortest\nxyz\\=dfa\n' > "$tmp/in"
fail=0
for width in 8 16 32; do
  args=(-q -tm 3)
  [ $width != 8 ] && args+=("-$width")
  "$bin" "${args[@]}" "$tmp/in" > "$tmp/out" 2>&1 || { echo "FAIL: status $? ($width-bit)"; fail=1; }
  sed -E 's/ [0-9]+\.[0-9]{4} milliseconds$/ T milliseconds/' "$tmp/out" > "$tmp/got"
  cat > "$tmp/want" <<'END'
/a+|b/
xaab\=dfa
Match time T milliseconds
 0: aa
 1: a
xaab\=dfa,dfa_shortest
Match time T milliseconds
 0: a
xyz\=dfa
Match time T milliseconds
No match
END
  if ! cmp -s "$tmp/want" "$tmp/got"; then
    echo "FAIL ($width-bit)"
    diff -u "$tmp/want" "$tmp/got"
    fail=1
  fi
done
exit $fail
