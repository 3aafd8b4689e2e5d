#!/usr/bin/env bash
# #save and #load through real files in every width: a round trip keeps the
# stack's order and empties it; a full stack takes only what fits; truncated,
# corrupt and foreign files are refused with a message.
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
fail=0

# run NAME WIDTH STATUS: runs NAME.in, compares with NAME.expected.
run() {
  local name=$1 width=$2 want=$3 args=(-q)
  [ "$width" != 8 ] && args+=("-$width")
  "$bin" "${args[@]}" "$name.in" > "$name.got" 2>&1
  local status=$?
  if ! cmp -s "$name.expected" "$name.got"; then
    echo "FAIL $name ($width-bit)"
    diff -u "$name.expected" "$name.got" | head -n 30
    fail=1
  fi
  if [ "$status" != "$want" ]; then
    echo "FAIL $name ($width-bit): status $status, expected $want"
    fail=1
  fi
}

cat > roundtrip.in <<'END'
/(a)b/push

/c(?<n>d)/pushcopy

#save saved.bin
#pop

#load saved.bin
#pop bincode

#popcopy info

#pop

#pop
END
cat > roundtrip.expected <<'END'
/(a)b/push

/c(?<n>d)/pushcopy

#save saved.bin
#pop
** Can't pop off an empty stack

#load saved.bin
#pop bincode
------------------------------------------------------------------
        Bra
        c
        CBra 1
        d
        Ket
        Ket
        End
------------------------------------------------------------------

#popcopy info
Capture group count = 1
First code unit = 'a'
Last code unit = 'b'
Subject length lower bound = 2

#pop

#pop
** Can't pop off an empty stack
END

# 19 stacked patterns leave room for one of the file's two: the bottom one.
{
  for i in $(seq 1 19); do echo "/p$i/push"; done
  echo "#load saved.bin"
  echo "#pop info"
} > full.in
{
  for i in $(seq 1 19); do echo "/p$i/push"; done
  echo "#load saved.bin"
  echo "** Not enough space on pattern stack for 2 patterns"
  echo "** Decoding 1 pattern"
  echo "#pop info"
  echo "Capture group count = 1"
  echo "First code unit = 'a'"
  echo "Last code unit = 'b'"
  echo "Subject length lower bound = 2"
} > full.expected

printf '#load header.bin\n' > header.in
printf '#load header.bin\n** Failed to get memory (size 4294902136) for #load\n** vorlotest run abandoned\n' \
  > header.expected
printf '#load cut.bin\n' > cut.in
printf '#load cut.bin\n** Wrong return from fread()\n** vorlotest run abandoned\n' > cut.expected
# (A pattern line first: in 16- and 32-bit mode the library's error texts
# need the width's pattern buffer, which the first pattern line creates.)
printf '/x/\n\n#load corrupt.bin\n#pop\n' > corrupt.in
printf '/x/\n\n#load corrupt.bin\nGet number of codes failed: error -54: %s\n#pop\n%s\n' \
  'the serialised data is corrupt or was written for another build' \
  "** Can't pop off an empty stack" > corrupt.expected
printf '/x/\n\n#load foreign.bin\n' > foreign.in
printf '/x/\n\n#load foreign.bin\nGet number of codes failed: error -32: %s\n' \
  'the pattern was compiled for another code-unit width' > foreign.expected

for w in 8 16 32; do
  rm -f saved.bin
  run roundtrip $w 0
  run full $w 0
  # Only the first two length bytes: the missing ones read as all ones.
  printf '\x78\x01' > header.bin
  head -c 100 saved.bin > cut.bin
  cp saved.bin corrupt.bin
  printf '\xff' | dd of=corrupt.bin bs=1 seek=200 conv=notrunc 2> /dev/null
  run header $w 1
  run cut $w 1
  run corrupt $w 0
  # A file saved in another width.
  other=(-16)
  [ $w != 8 ] && other=()
  printf '/x/push\n#save foreign.bin\n' > make_foreign.in
  "$bin" -q "${other[@]}" make_foreign.in > /dev/null 2>&1
  run foreign $w 0
done
exit $fail
