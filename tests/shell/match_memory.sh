#!/usr/bin/env bash
# The memory trace of the `memory` subject modifier: blocks the library takes
# and gives back while such a line runs, with frees paired with the sizes
# remembered from earlier traced lines. Block sizes are the library's, so the
# form is checked and the pairing is checked by value.
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '/abc/\nabc\\=memory,ovector=20\nabc\\=memory,ovector=30\nabc\\=ovector=40\nabc\\=memory\n' > "$tmp/in"
fail=0
for width in 8 16 32; do
  args=(-q)
  [ $width != 8 ] && args+=("-$width")
  "$bin" "${args[@]}" "$tmp/in" > "$tmp/out" 2>&1 || { echo "FAIL: status $? ($width-bit)"; fail=1; }
  sed -E 's/^(malloc|free) +[0-9]+$/\1 N/' "$tmp/out" > "$tmp/got"
  # The first traced line frees the start-up block (allocated untraced) and
  # makes a new block and the matcher's frames; the second frees those two
  # and makes their successors; an untraced line and a traced line that
  # reuses the block show nothing.
  cat > "$tmp/want" <<'END'
/abc/
abc\=memory,ovector=20
free unremembered block
malloc N
malloc N
 0: abc
abc\=memory,ovector=30
free N
free N
malloc N
malloc N
 0: abc
abc\=ovector=40
 0: abc
abc\=memory
 0: abc
END
  if ! cmp -s "$tmp/want" "$tmp/got"; then
    echo "FAIL ($width-bit)"
    diff -u "$tmp/want" "$tmp/got"
    fail=1
    continue
  fi
  mapfile -t sizes < <(grep -E '^(malloc|free) +[0-9]+$' "$tmp/out" | awk '{print $2}')
  # malloc a, malloc b, then frees of a and b in either order, then the
  # successors; the new match data block is the larger one of its pair.
  freed=$(printf '%s\n' "${sizes[2]}" "${sizes[3]}" | sort -n | tr '\n' ' ')
  made=$(printf '%s\n' "${sizes[0]}" "${sizes[1]}" | sort -n | tr '\n' ' ')
  if [ "$freed" != "$made" ] || [ "${sizes[4]}" -le "${sizes[0]}" ]; then
    echo "FAIL ($width-bit): sizes ${sizes[*]} do not pair"
    fail=1
  fi
done
exit $fail
