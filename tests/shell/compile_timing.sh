#!/usr/bin/env bash
# Compile timing with -t: one "Compile time" line per pattern (also for one
# that fails to compile), and a "JIT compile" line when the pattern asks for
# JIT. The times themselves vary, so only the form of the lines is checked.
. "$(dirname "$0")/common.bash"
printf '/abc/jit\n\n/a(/\n' > "$work/in"
cat > "$work/want" <<'END'
/abc/jit
Compile time T milliseconds
JIT compile  T milliseconds

/a(/
Compile time T milliseconds
Failed: error 150 at offset 2: a group is not closed: ) is missing
END
check_timed_widths -t "$work/in" "$work/want"
finish
