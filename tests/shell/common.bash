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
