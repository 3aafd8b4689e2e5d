#!/usr/bin/env bash
# The generated Unicode tables must be exactly what the generator makes from
# the committed data. Skipped (passes) where no Python 3 is installed.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v python3 > /dev/null; then
  echo "python3 not found: regeneration check skipped"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$root/vorlo/tools/gen_ucd_tables.py" "$tmp" 2> "$tmp/log" || { cat "$tmp/log"; exit 1; }
status=0
for f in ucd_data.h ucd_tables.cc ucd_names.h; do
  if ! cmp -s "$tmp/$f" "$root/vorlo/src/unicode/tables/$f"; then
    echo "FAIL: regenerated $f differs from the committed file"
    diff -u "$root/vorlo/src/unicode/tables/$f" "$tmp/$f" | head -n 20
    status=1
  fi
done
exit $status
