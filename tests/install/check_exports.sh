#!/usr/bin/env bash
# A shared library exports its public API and nothing else: every defined
# dynamic symbol is a vorlo_ name, and every function its header marks
# VORLO_EXPORT is there (a per-width declaration NAME_##W in each of the
# three widths).
# Usage: check_exports.sh LIBRARY.so HEADER
set -eu
lib="$1" header="$2"
actual="$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort -u)"
stray="$(grep -v '^vorlo_' <<<"$actual" || true)"
if [ -n "$stray" ]; then
  echo "$lib exports names outside the API:"; echo "$stray"; exit 1
fi
wanted=""
for name in $(sed -n 's/.*VORLO_EXPORT [^(]* \**\(vorlo_[a-z0-9_]*\)_##W(.*/\1/p' "$header"); do
  wanted+="${name}_8 ${name}_16 ${name}_32 "
done
wanted+="$(sed -n 's/.*VORLO_EXPORT [^(]* \**\(vorlo_[a-z0-9_]*\)(.*/\1/p' "$header" | tr '\n' ' ')"
[ -n "${wanted// /}" ] || { echo "no VORLO_EXPORT declarations in $header"; exit 1; }
missing=""
for name in $wanted; do
  grep -qx "$name" <<<"$actual" || missing+="$name "
done
if [ -n "$missing" ]; then
  echo "API functions $lib does not export: $missing"; exit 1
fi
echo "$(basename "$lib"): $(wc -l <<<"$actual") names exported, all of $(basename "$header")"
