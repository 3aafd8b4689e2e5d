#!/usr/bin/env bash
# -C with an item, -version and the edges of -error: their output, the
# streams it goes to and the exit statuses.
. "$(dirname "$0")/common.bash"

# -C ITEM: each item of the table with its answer and status.
while read -r item out status; do
  check_run "-C $item" "$status" "$out"$'\n' "" -C "$item"
done <<'CASES'
backslash-C 1 1
bsr ANY 0
ebcdic 0 0
ebcdic-nl 0 0
jit 1 1
linksize 2 2
newline LF 0
vorlo-16 1 1
vorlo-32 1 1
vorlo-8 1 1
unicode 1 1
CASES

# Unknown items are named on standard error; the status is still 0. Names
# are compared exactly.
check_run "-C unknown" 0 "" "** Unknown -C option 'LinkSize'"$'\n' -C LinkSize
check_run "-C prefix" 0 "" "** Unknown -C option 'link'"$'\n' -C link

check_run "-version" 0 $'VORLO version 0.1.0 2026-12-23\n' "" -version

# The full report and the main -error lists are the script tests
# config_report_full, error_numbers and error_numbers_bad.
check_run "-error trailing junk" 1 "" "** '12a' is not a valid error number list"$'\n' -error 12a
check_run "-error trailing comma" 0 $'Error -2: partial match\nError 0: no error\n' "" -error -2,

finish
