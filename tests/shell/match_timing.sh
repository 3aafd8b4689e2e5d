#!/usr/bin/env bash
# Match timing with -tm: one "Match time" line before every match call of a
# line, global iterations included, and the refusal to time DFA restarts.
# The times themselves vary, so only the form of the lines is checked.
. "$(dirname "$0")/common.bash"
printf '/abc/\nabc\nxabcyabc\\=g\nxyz\nabc\\=dfa,dfa_restart\n' > "$work/in"
cat > "$work/want" <<'END'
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
check_timed_widths -tm "$work/in" "$work/want"
finish
