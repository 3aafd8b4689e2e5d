#!/usr/bin/env bash
# Saved-pattern files in every width: a pattern that went through #save and
# #load reports the same compiled code and information as when it was
# compiled, and keeps its character tables; the plural form of the
# decoding message; a file whose length field is zero.
source "$(dirname "$0")/common.bash"
cd "$work" || exit 2

# Each entry: pattern, then its modifiers (may be empty).
patterns=(
  '(?<a>x)(?'"'"'bbb'"'"'y)\k<a>(?C"str")(?C3)z' ''
  '(?|(a)|(b)(c))(?(1)d|e)(*MARK:m)' 'i'
  '\x{e9}+\p{Lu}[\x{100}-\x{200}\d]' 'utf'
  '(?<=ab|c)x*+\R' 'newline=crlf'
  '(*LIMIT_MATCH=9)(*BSR_ANYCRLF)^a$' 'm'
  '[[:^alpha:]]{2,5}?' ''
)

# Only the reports: the echoed script lines and blank lines are dropped.
reports() { grep -v -e '^/' -e '^#' -e '^$' "$1"; }

for w in 8 16 32; do
  args=(-q)
  [ "$w" != 8 ] && args+=("-$w")
  : > direct.in
  : > saved.in
  for ((i = 0; i < ${#patterns[@]}; i += 2)); do
    p=${patterns[i]} m=${patterns[i + 1]}
    printf '/%s/%s%sfullbincode,info,callout_info\n\n' "$p" "$m" "${m:+,}" >> direct.in
    printf '/%s/%s%spush\n#save saved.bin\n#load saved.bin\n#pop fullbincode,info,callout_info\n\n' \
      "$p" "$m" "${m:+,}" >> saved.in
  done
  "$bin" "${args[@]}" direct.in > direct.out 2>&1
  "$bin" "${args[@]}" saved.in > saved.out 2>&1
  reports direct.out > direct.rep
  reports saved.out > saved.rep
  if [ "$(grep -c '^Capture group count' direct.rep)" != $((${#patterns[@]} / 2)) ]; then
    echo "FAIL $w-bit: the direct compiles did not all report"
    cat direct.out
    failures=$((failures + 1))
  fi
  compare_file "$w-bit reports after #save and #load" direct.rep saved.rep

  # 18 stacked patterns leave room for two of the file's three.
  {
    echo '/a/push'
    echo '/b/push'
    echo '/c/push'
    echo '#save three.bin'
    for i in $(seq 1 18); do echo "/p$i/push"; done
    echo '#load three.bin'
    echo '#pop bincode'
  } > plural.in
  {
    echo '/a/push'
    echo '/b/push'
    echo '/c/push'
    echo '#save three.bin'
    for i in $(seq 1 18); do echo "/p$i/push"; done
    echo '#load three.bin'
    echo '** Not enough space on pattern stack for 3 patterns'
    echo '** Decoding 2 patterns'
    echo '#pop bincode'
    echo '------------------------------------------------------------------'
    echo '        Bra'
    echo '        b'
    echo '        Ket'
    echo '        End'
    echo '------------------------------------------------------------------'
  } > plural.want
  "$bin" "${args[@]}" plural.in > plural.out 2>&1
  compare_file "$w-bit partial load" plural.want plural.out

  # The tables a pattern was compiled with travel with it.
  printf '%s\n' '/\w/tables=2,push' '#save tables.bin' '#load tables.bin' '#pop' \
    '    \xe0' > tables.in
  printf '%s\n' '/\w/tables=2,push' '#save tables.bin' '#load tables.bin' '#pop' \
    '    \xe0' ' 0: \xe0' > tables.want
  "$bin" "${args[@]}" tables.in > tables.out 2>&1
  compare_file "$w-bit tables through a saved file" tables.want tables.out

  # A zero length announces an empty serialized block, which is no valid
  # set of patterns. (A pattern line first creates the width's buffers that
  # the library's error text needs.)
  printf '\0\0\0\0' > zero.bin
  printf '/x/\n\n#load zero.bin\n#pop\n' > zero.in
  "$bin" "${args[@]}" zero.in > zero.out 2>&1
  if ! grep -q '^Get number of codes failed: error -[0-9]*: ' zero.out ||
    ! grep -qx "\*\* Can't pop off an empty stack" zero.out; then
    echo "FAIL $w-bit: empty serialized block"
    cat zero.out
    failures=$((failures + 1))
  fi
done
finish
