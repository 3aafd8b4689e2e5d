#!/usr/bin/env bash
# Input from a terminal: lines are read through readline with the prompt
# "  re> " between groups and "data> " in a group, nothing is echoed into the
# output, a failed line does not start skipping, and the end of input writes
# a newline.
# The terminal is a pseudo-terminal made by script(1); the typed lines end
# with ^D, the end of input at the start of a line.
. "$(dirname "$0")/common.bash"

command -v script >/dev/null || { echo "FAIL: script(1) is needed for this test"; exit 1; }

# type_lines TEXT ARGS...: runs vorlotest on a terminal fed with TEXT; the
# terminal session goes to $work/session.
type_lines() {
  local text=$1
  shift
  printf '%s\004' "$text" |
    TERM=dumb INPUTRC=/dev/null timeout 60 script -qec "$(printf '%q ' "$bin" "$@")" /dev/null \
      >"$work/session"
}

type_lines $'# a comment\nabc\nxyz\n' -q - "$work/out.txt"
printf '%s\n' "** Invalid pattern delimiter 'a' (x61)." "** Invalid pattern delimiter 'x' (x78)." "" \
  >"$work/want"
compare_file "terminal output" "$work/want" "$work/out.txt"
prompts=$(grep -o '  re> ' "$work/session" | wc -l)
if [ "$prompts" != 4 ]; then
  echo "FAIL: expected 4 prompts \"  re> \", saw $prompts"
  failures=$((failures + 1))
fi
if grep -q 'data> ' "$work/session"; then
  echo "FAIL: prompt \"data> \" shown without a pattern"
  failures=$((failures + 1))
fi

# In a group the prompt is "data> "; after a failed pattern the next line is
# a pattern again.
type_lines $'/a(b/\n/xy/info\n\\= a comment\n\n' -q - "$work/out.txt"
printf '%s\n' "Failed: error 150 at offset 3: a group is not closed: ) is missing" \
  "Capture group count = 0" "First code unit = 'x'" "Last code unit = 'y'" \
  "Subject length lower bound = 2" "" >"$work/want"
compare_file "terminal group output" "$work/want" "$work/out.txt"
prompts=$(grep -o -E '  re> |data> ' "$work/session" | tr '\n' ,)
if [ "$prompts" != "  re> ,  re> ,data> ,data> ,  re> ," ]; then
  echo "FAIL: prompts in a group: '$prompts'"
  failures=$((failures + 1))
fi

# Every non-empty line goes into the history, an empty one does not: after
# "abc" and an empty line, the up-arrow key brings back "abc".
type_lines $'abc\n\n\e[A\n' -q - "$work/out.txt"
printf '%s\n' "** Invalid pattern delimiter 'a' (x61)." "** Invalid pattern delimiter 'a' (x61)." "" \
  >"$work/want"
compare_file "terminal history" "$work/want" "$work/out.txt"

# A terminal named as the input file is read the same way.
rm -f "$work/out.txt"
printf '%s\n' "** Invalid pattern delimiter 'a' (x61)." "** Invalid pattern delimiter 'x' (x78)." "" \
  >"$work/want"
type_lines $'# a comment\nabc\nxyz\n' -q /dev/tty "$work/out.txt"
compare_file "terminal named as input" "$work/want" "$work/out.txt"

finish
