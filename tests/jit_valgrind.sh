#!/usr/bin/env bash
# Runs every script test through -jit under valgrind's memcheck, which sees
# the loads and stores of generated code (AddressSanitizer does not). Any
# memcheck error fails the run; the output itself is compared by the dual
# run in ctest, not here. Not part of ctest: it takes minutes.
# Usage: tests/jit_valgrind.sh VORLOTEST [WIDTH...]   (default width 8)
set -u
bin=$1
shift
widths=("$@")
[ ${#widths[@]} -eq 0 ] && widths=(8)
command -v valgrind > /dev/null || { echo "jit_valgrind: valgrind is not installed"; exit 2; }
dir="$(cd "$(dirname "$0")/scripts" && pwd)"
cd "$dir" || exit 2
jobs="${JOBS:-4}"
log="$(mktemp -d)"
trap 'rm -rf "$log"' EXIT
run_one() {
  local name=$1 width=$2 args=(-jit)
  [ "$width" != 8 ] && args+=("-$width")
  if [ -f "$name.args" ]; then
    read -r -a extra < "$name.args"
    args+=("${extra[@]}")
  fi
  valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    "$bin" "${args[@]}" "$name.in" > /dev/null 2> "$log/$name.$width.err" < /dev/null
  [ $? -eq 99 ] && echo "FAIL $name ($width-bit)"
  return 0
}
export -f run_one
export bin log
count=0
for width in "${widths[@]}"; do
  for f in *.in; do
    echo "${f%.in} $width"
    count=$((count + 1))
  done
done | xargs -P "$jobs" -n 2 bash -c 'run_one "$0" "$1"' > "$log/failures"
if [ -s "$log/failures" ]; then
  cat "$log/failures"
  for f in $(awk '{print $2}' "$log/failures"); do :; done
  grep -l . "$log"/*.err | head -5 | xargs -r head -30
  exit 1
fi
echo "jit_valgrind: every script ran clean under memcheck"
