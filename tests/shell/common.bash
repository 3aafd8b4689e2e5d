# Helpers shared by the shell tests (sourced; not a test itself).
# The first argument of every test is the path of vorlotest.
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check_run NAME STATUS STDOUT STDERR [ARG...]
# Runs vorlotest with the arguments and standard input from /dev/null (or
# from $stdin_file when set) and compares the exit status and the two output
# streams with the expected texts.
check_run() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4
  shift 4
  "$bin" "$@" >"$work/out" 2>"$work/err" <"${stdin_file:-/dev/null}"
  local status=$?
  printf '%s' "$want_out" >"$work/want_out"
  printf '%s' "$want_err" >"$work/want_err"
  compare_file "$name: standard output" "$work/want_out" "$work/out"
  compare_file "$name: standard error" "$work/want_err" "$work/err"
  if [ "$status" != "$want_status" ]; then
    echo "FAIL $name: exit status $status, expected $want_status"
    failures=$((failures + 1))
  fi
}

# compare_file WHAT EXPECTED_FILE ACTUAL_FILE
compare_file() {
  if ! cmp -s "$2" "$3"; then
    echo "FAIL $1 differs"
    diff -u "$2" "$3" | head -n 30
    failures=$((failures + 1))
  fi
}

finish() {
  [ "$failures" -eq 0 ] && echo "all cases passed"
  exit $((failures > 0))
}

# check_timed_widths OPTION INPUT_FILE EXPECTED_FILE
# Runs vorlotest with -q, the timing OPTION (-t or -tm) and a repeat count of
# 3 on the input in each width, puts T for every time in the output (the
# times vary, so only the form of the lines is checked) and compares it with
# the expected text.
check_timed_widths() {
  local option=$1 input=$2 want=$3 width
  for width in 8 16 32; do
    local args=(-q "$option" 3)
    [ "$width" != 8 ] && args+=("-$width")
    "$bin" "${args[@]}" "$input" >"$work/out" 2>&1 ||
      { echo "FAIL: status $? ($width-bit)"; failures=$((failures + 1)); }
    sed -E 's/ [0-9]+\.[0-9]{4} milliseconds$/ T milliseconds/' "$work/out" >"$work/got"
    compare_file "$width-bit output" "$want" "$work/got"
  done
}
