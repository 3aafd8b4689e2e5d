#!/usr/bin/env bash
# Timed matches (-tm) never run the callout handler: the callout display
# appears once, from the match that is shown, on every iteration of a global
# loop, whatever the repeat count. The times vary, so only the form of the
# timing lines is checked.
. "$(dirname "$0")/common.bash"

printf '/a(?C1)/g\naa\n' >"$work/in"
cat >"$work/want" <<'END'
/a(?C1)/g
aa
Match time T milliseconds
--->aa
  1 ^^     End of pattern
 0: a
Match time T milliseconds
--->aa
  1  ^^    End of pattern
 0: a
Match time T milliseconds
END
for width in 8 16 32; do
  args=(-q -tm 3)
  [ $width != 8 ] && args+=("-$width")
  "$bin" "${args[@]}" "$work/in" >"$work/out" 2>&1 || {
    echo "FAIL: status $? ($width-bit)"
    failures=$((failures + 1))
  }
  sed -E 's/ [0-9]+\.[0-9]{4} milliseconds$/ T milliseconds/' "$work/out" >"$work/got"
  compare_file "$width-bit" "$work/want" "$work/got"
done
finish
