#!/usr/bin/env bash
# A pattern pushed while loaded tables are in force keeps them when a later
# #loadtables brings other tables: here the second set makes x a non-word
# character, which the new pattern sees and the popped one does not.
source "$(dirname "$0")/common.bash"
cd "$work" || exit 2

# Two table files in the library's layout: 256 lower-case units, 256
# case-flip units, ten 32-byte class bitmaps (white space, hex digits,
# digits, upper, lower, word, graph, print, punct, control) and 256 type
# bytes (0x01 space, 0x02 letter, 0x04 digit, 0x08 hex digit, 0x10 word).
# The first is the C locale's set; the second makes x a non-word character.
python3 - <<'PY'
def tables(word_x):
    chars = range(256)
    upper = lambda c: 65 <= c <= 90
    lower = lambda c: 97 <= c <= 122
    digit = lambda c: 48 <= c <= 57
    space = lambda c: 9 <= c <= 13 or c == 32
    xdigit = lambda c: digit(c) or 65 <= c <= 70 or 97 <= c <= 102
    word = lambda c: (upper(c) or lower(c) or digit(c) or c == 95) and (word_x or c != ord("x"))
    graph = lambda c: 33 <= c <= 126
    printing = lambda c: 32 <= c <= 126
    punct = lambda c: graph(c) and not (upper(c) or lower(c) or digit(c))
    cntrl = lambda c: c < 32 or c == 127
    out = bytearray(c + 32 if upper(c) else c for c in chars)
    out += bytearray(c + 32 if upper(c) else c - 32 if lower(c) else c for c in chars)
    for test in (space, xdigit, digit, upper, lower, word, graph, printing, punct, cntrl):
        bits = bytearray(32)
        for c in chars:
            if test(c):
                bits[c // 8] |= 1 << (c % 8)
        out += bits
    for c in chars:
        out.append((space(c) and 0x01) | ((upper(c) or lower(c)) and 0x02) |
                   (digit(c) and 0x04) | (xdigit(c) and 0x08) | (word(c) and 0x10))
    assert len(out) == 1088
    return bytes(out)
open("first.bin", "wb").write(tables(True))
open("second.bin", "wb").write(tables(False))
PY

printf '%s\n' '#loadtables first.bin' '/\w+/tables=3,push' '#loadtables second.bin' \
  '/\w/tables=3' '    x' '' '#pop' '    x' > tables.in
want=$(printf '%s\n' '#loadtables first.bin' '/\w+/tables=3,push' '#loadtables second.bin' \
  '/\w/tables=3' '    x' 'No match' '' '#pop' '    x' ' 0: x')
for w in 8 16 32; do
  args=(-q)
  [ "$w" != 8 ] && args+=("-$w")
  check_run "$w-bit" 0 "$want"$'\n' "" "${args[@]}" tables.in
done
finish
