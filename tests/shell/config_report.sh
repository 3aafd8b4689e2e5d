#!/usr/bin/env bash
# -C with and without an item, -version and -error: their output, the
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
jit 0 0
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

full='VORLO version 0.1.0 2026-12-23
Compiled with
  8-bit support
  16-bit support
  32-bit support
  UTF and UCP support (Unicode version 14.0.0)
  No just-in-time compiler support
  Default newline sequence is LF
  \R matches all Unicode newlines
  \C is supported
  Internal link size = 2
  Parentheses nest limit = 250
  Default heap limit = 20000000 kibibytes
  Default match limit = 10000000
  Default depth limit = 10000000
  vorlotest has libreadline support
'
check_run "-C" 0 "$full" "" -C
check_run "-32 -C" 0 "$full" "" -32 -C
check_run "-version" 0 $'VORLO version 0.1.0 2026-12-23\n' "" -version

# -error: texts in the order given, in every width; an empty item is 0.
listing='Error 0: no error
Error 150: a group is not closed: ) is missing
Error -1: no match
Error -34: an option bit or item number is not valid here
Error 0: no error
Error 7: VORLO_ERROR_BADDATA (unknown error number)
'
for width in -8 -16 -32; do
  check_run "$width -error" 0 "$listing" "" "$width" -error 0,150,-1,-34,,7
done

# The first bad item ends the listing with status 1; what was printed stays.
check_run "-error bad item" 1 $'Error 101: the pattern ends with a lone backslash\n' \
  "** 'x,3' is not a valid error number list"$'\n' -error 101,x,3
check_run "-error trailing junk" 1 "" "** '12a' is not a valid error number list"$'\n' -error 12a
check_run "-error trailing comma" 0 $'Error -2: partial match\nError 0: no error\n' "" -error -2,

# A text of 128 characters or more does not fit the 128 code units that a
# 16-bit listing offers, but does in 8 bits.
long='UTF-8 error: a 5-byte sequence was found; UTF-8 as RFC 3629 defines it has at most 4 bytes per character, so 5- and 6-byte forms are rejected'
check_run "-8 -error long" 0 "Error -22: $long"$'\n' "" -error -22
check_run "-16 -error long" 0 $'Error -22: VORLO_ERROR_NOMEMORY (buffer too small)\n' "" -16 -error -22

finish
