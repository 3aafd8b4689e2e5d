#!/usr/bin/env bash
# Input and output arguments, the banner, the questions that end the run
# whatever follows them, and the stack size option.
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

# The banner is the version line; an empty script gives the banner alone,
# and -q takes nothing else away (the -C report still starts with the line).
version=$("$bin" -version; echo x)
version=${version%x}
: >"$work/empty.txt"
check_run "banner only" 0 "$version" "" "$work/empty.txt"
check_run "banner before the script" 0 "$version$script" "" "$work/in.txt"
full_report=$("$bin" -C; echo x)
check_run "-q and -C" 0 "${full_report%x}" "" -q -C
# The argument after -C is not used when it begins with "-"; the options
# after a question are not examined; the width does not change a listing.
check_run "-C and a dash argument" 0 "${full_report%x}" "" -C -x
check_run "-version first" 0 "$version" "" -version -x
properties=$("$bin" -LP; echo x)
check_run "-16 -LP" 0 "${properties%x}" "" -16 -LP
check_run "-32 -LP -x" 0 "${properties%x}" "" -32 -LP -x

case $version in
  "VORLO version "?*$'\n') ;;
  *) echo "FAIL: version line is '$version'"; failures=$((failures + 1)) ;;
esac

# -S within the hard limit is applied; above it the run ends at once.
(
  ulimit -Ss 4096 && ulimit -Hs 8192 || exit 0
  check_run "-S within hard limit" 0 "$script" "" -S 4 -q "$work/in.txt"
  check_run "-S above hard limit" 1 "" \
    "vorlotest: requested stack size 9MiB is greater than hard limit 8MiB"$'\n' -S 9 -q "$work/in.txt"
  exit $((failures > 0))
) || failures=$((failures + 1))

finish
