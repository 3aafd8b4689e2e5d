#!/usr/bin/env bash
# The totals of -T and -TM after a script that compiles and matches: the
# layout of each line (the numbers themselves are processor times and are
# only checked for their form).
. "$(dirname "$0")/common.bash"

printf '/a/\n  a\n' >"$work/in.txt"
number='[0-9]+\.[0-9]{4}'

# check_totals NAME EXPECTED_LINE_PATTERN... -- ARGS...: the lines after the
# rule of 38 hyphens must match the patterns, in order and nothing more.
check_totals() {
  local name=$1
  shift
  local patterns=()
  while [ "$1" != -- ]; do
    patterns+=("$1")
    shift
  done
  shift
  "$bin" "$@" "$work/in.txt" >"$work/out" 2>"$work/err"
  local status=$?
  local rule_line
  rule_line=$(grep -n -x -- '--------------------------------------' "$work/out" | cut -d: -f1)
  if [ "$status" != 0 ] || [ -s "$work/err" ] || [ -z "$rule_line" ]; then
    echo "FAIL $name: status $status, no totals block"
    failures=$((failures + 1))
    return
  fi
  local i=0 line
  while IFS= read -r line; do
    if [ "$i" -ge "${#patterns[@]}" ] || ! [[ $line =~ ^${patterns[$i]}$ ]]; then
      echo "FAIL $name: unexpected totals line '$line'"
      failures=$((failures + 1))
      return
    fi
    i=$((i + 1))
  done < <(tail -n +"$((rule_line + 1))" "$work/out")
  if [ "$i" != "${#patterns[@]}" ]; then
    echo "FAIL $name: $i totals lines, expected ${#patterns[@]}"
    failures=$((failures + 1))
  fi
}

check_totals "-T" "Total compile time $number milliseconds" \
  "Total match time   $number milliseconds" -- -q -T 3
check_totals "-TM" "Total match time $number milliseconds" -- -q -TM 2
check_totals "-TM then -T" "Total compile time $number milliseconds" \
  "Total match time   $number milliseconds" -- -q -TM 2 -T 2

finish
