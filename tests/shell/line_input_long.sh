#!/usr/bin/env bash
# Lines longer than the 50,000-byte start-up buffer are read whole (the
# buffers double as often as needed) and echoed exactly; so is a last line
# without a newline.
. "$(dirname "$0")/common.bash"

{
  printf '# '
  head -c 60000 /dev/zero | tr '\0' 'a'
  printf '\n\n# '
  head -c 250000 /dev/zero | tr '\0' 'b'
  printf '\n# last line without newline'
} >"$work/long.in"
expected=$(cat "$work/long.in"; echo x)
check_run "long lines" 0 "${expected%x}" "" -q "$work/long.in"

finish
