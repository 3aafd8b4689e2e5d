#!/usr/bin/env bash
# Timed DFA matching with -tm: one "Match time" line before the DFA match
# that is shown, with every match end; the times themselves vary, so only
# the form of the lines is checked.
. "$(dirname "$0")/common.bash"
printf '/a+|b/\nxaab\\=dfa\nxaab\\=dfa,dfa_shortest\nxyz\\=dfa\n' > "$work/in"
cat > "$work/want" <<'END'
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
check_timed_widths -tm "$work/in" "$work/want"
finish
