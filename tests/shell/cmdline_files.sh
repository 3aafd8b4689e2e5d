#!/usr/bin/env bash
# Input and output arguments, and the stack size option.
. "$(dirname "$0")/common.bash"

printf '# a comment\n\n' >"$work/in.txt"
script=$(cat "$work/in.txt"; echo x)
script=${script%x}

# "-" as the input argument is standard input; output goes to the second
# argument and nothing to standard output; further arguments are ignored.
stdin_file=$work/in.txt check_run "stdin and output file" 0 "" "" -q - "$work/out.txt" extra
compare_file "output file" "$work/in.txt" "$work/out.txt"
# An existing output file is replaced.
check_run "output file replaced" 0 "" "" -q "$work/in.txt" "$work/out.txt"
compare_file "output file replaced" "$work/in.txt" "$work/out.txt"
# "-" as the output argument is an ordinary file name.
(cd "$work" && "$bin" -q in.txt - >/dev/null) && compare_file "file named -" "$work/in.txt" "$work/-"

# -S within the hard limit is applied; above it the run ends at once.
(
  ulimit -Ss 4096 && ulimit -Hs 8192 || exit 0
  check_run "-S within hard limit" 0 "$script" "" -S 4 -q "$work/in.txt"
  check_run "-S above hard limit" 1 "" \
    "vorlotest: requested stack size 9MiB is greater than hard limit 8MiB"$'\n' -S 9 -q "$work/in.txt"
  exit $((failures > 0))
) || failures=$((failures + 1))

finish
