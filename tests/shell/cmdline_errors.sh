#!/usr/bin/env bash
# Command-line errors: message on standard error, the usage text where the
# option is unknown, and exit status 1; nothing reaches the script.
. "$(dirname "$0")/common.bash"

usage=$("$bin" -help; echo x)
usage=${usage%x}
nl=$'\n'

# Unknown or malformed options are followed by the usage text.
check_run unknown 1 "$usage" "** Unknown or malformed option '-x'$nl" -q -x
check_run "unknown after valid" 1 "$usage" "** Unknown or malformed option '--q'$nl" -q -i --q
check_run "-S last" 1 "$usage" "** Unknown or malformed option '-S'$nl" -S
check_run "-S not a number" 1 "$usage" "** Unknown or malformed option '-S'$nl" -S 12x
check_run "-S empty" 1 "$usage" "** Unknown or malformed option '-S'$nl" -S ""

# A required value that is missing.
for option in -error -subject -pattern; do
  check_run "$option last" 1 "" "** Missing value for $option$nl" -q "$option"
done

# Default modifier lists that do not decode; -pattern takes its value even
# when it begins with "-".
check_run "-pattern subject-only" 1 "" "** 'aftertext' is not valid here$nl" -q -pattern aftertext
check_run "-pattern value with -" 1 "" "** 'aftertext' is not valid here$nl" -q -pattern -aftertext
check_run "-subject pattern-only" 1 "" "** 'caseless' is not valid here$nl" -q -subject caseless
check_run "-subject unknown" 1 "" "** Unrecognized modifier 'z' in 'zz'$nl" -q -subject zz

# Numbers that end the process at once.
check_run "-t zero" 1 "" "** Argument for -t must not be zero$nl" -t 0
check_run "-TM zero" 1 "" "** Argument for -TM must not be zero$nl" -TM " +0"
check_run "-tm overflow" 1 "" "** Argument for -tm is too big$nl" -tm 99999999999999999999999
check_run "-T beyond 32 bits" 1 "" "** Argument for -T is too big$nl" -T 2147483648
check_run "-S overflow" 1 "" "** Argument for -S is too big$nl" -S 99999999999999999999999
check_run "-S beyond the byte range" 1 "" "** Argument for -S is too big$nl" -S 18446744073709551615

# Files that cannot be opened: the message goes to standard output.
check_run "no input file" 1 \
  "** Failed to open '$work/missing.txt': No such file or directory$nl" "" -q "$work/missing.txt"
check_run "input is a directory" 1 \
  "** Failed to open '$work': Is a directory$nl" "" -q "$work"
check_run "no output file" 1 \
  "** Failed to open '$work/none/out.txt': No such file or directory$nl" "" -q - "$work/none/out.txt"

finish
