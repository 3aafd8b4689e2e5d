#!/usr/bin/env bash
# The shared library exports the public API and nothing else: every defined
# dynamic symbol is a vorlo_ name, and every function marked VORLO_EXPORT in
# vorlo.h is there in each of the three widths.
# Usage: check_exports.sh LIBRARY.so HEADER-FOLDER
set -eu
lib="$1" include="$2"
actual="$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort -u)"
stray="$(grep -v '^vorlo_' <<<"$actual" || true)"
if [ -n "$stray" ]; then
  echo "exported names outside the API:"; echo "$stray"; exit 1
fi
missing=""
for name in $(sed -n 's/.*VORLO_EXPORT [^(]* \**\(vorlo_[a-z0-9_]*\)_##W(.*/\1/p' "$include/vorlo.h"); do
  for w in 8 16 32; do
    grep -qx "${name}_$w" <<<"$actual" || missing+="${name}_$w "
  done
done
if [ -n "$missing" ]; then
  echo "API functions not exported: $missing"; exit 1
fi
echo "$(wc -l <<<"$actual") names exported, all of the API"
