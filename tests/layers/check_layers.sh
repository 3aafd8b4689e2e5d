#!/usr/bin/env bash
# The engine's folders form layers, lowest first. A file may include headers
# of its own folder and of folders below it, never of one above: the layer
# that calls another sees only the interface below it (the JIT's interface,
# for instance, lives in core/ while its compiler sits above the matcher).
#
# Usage: check_layers.sh VORLO_SRC_DIR
set -u
src=${1:?usage: check_layers.sh VORLO_SRC_DIR}
layers=(unicode format core compile automaton match dfa jit services posix)

rank() {
  local i
  for i in "${!layers[@]}"; do
    [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }
  done
  echo -1
}

status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  own=$(rank "$folder")
  if [[ $own -lt 0 ]]; then
    echo "folder $folder has no place in the layer list" >&2
    status=1
    continue
  fi
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -n 's/.*#include "\([a-z0-9_]*\)\/.*/\1/p' <<<"$line")
    [[ -z $target ]] && continue
    other=$(rank "$target")
    [[ $other -lt 0 ]] && continue  # not an engine folder (vorlo.h and the like)
    if [[ $other -gt $own ]]; then
      echo "${file#"$src"/} includes $target/, a layer above $folder/" >&2
      status=1
    fi
  done < <(grep -rn '^#include "' "$dir")
done
[[ $status -eq 0 ]] && echo "layers in order: ${layers[*]}"
exit $status
