#!/usr/bin/env bash
# A pattern typed at a terminal over several lines: each continuation line is
# read with the prompt "    > ", and nothing is echoed into the output (which
# holds only the newline written at the end of input).
. "$(dirname "$0")/common.bash"

command -v script >/dev/null || { echo "FAIL: script(1) is needed for this test"; exit 1; }

printf '/a\nb\nc/\n\004' |
  TERM=dumb INPUTRC=/dev/null timeout 60 script -qec "$(printf '%q ' "$bin" -q - "$work/out.txt")" \
    /dev/null >"$work/session"
printf '\n' >"$work/want"
compare_file "terminal output" "$work/want" "$work/out.txt"
prompts=$(grep -o '    > ' "$work/session" | wc -l)
if [ "$prompts" != 2 ]; then
  echo "FAIL: expected 2 continuation prompts, saw $prompts"
  failures=$((failures + 1))
fi

finish
