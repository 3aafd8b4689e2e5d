#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and builds the programs of
# examples/library against it, once through find_package(vorlo) and once
# through pkg-config, then runs them and compares their output. Also checks
# that the headers, libraries, manual pages and package files are in place.
#
# Usage: tests/install/run.sh [BUILD-FOLDER]   (default: build)
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
jobs="${JOBS:-2}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
fail() { echo "install: FAIL $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" > "$work/install.log" ||
  { cat "$work/install.log"; exit 1; }
pcdir="$(dirname "$(find "$prefix" -name vorlo.pc | head -1)")"
libdir="$(dirname "$pcdir")"
for f in include/vorlo.h include/vorlo.hpp include/vorlo_posix.h bin/vorlotest \
         share/man/man1/vorlotest.1 share/man/man3/vorlo.3; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
for f in libvorlo.a libvorlo.so libvorlo-posix.a libvorlo-posix.so vorlo.pc vorlo-posix.pc \
         ../cmake/vorlo/vorloConfig.cmake ../cmake/vorlo/vorloConfigVersion.cmake; do
  case "$f" in
    *.pc) [ -e "$pcdir/$f" ] || fail "$f is not installed" ;;
    ../*) [ -e "$pcdir/$f" ] || fail "${f#../} is not installed" ;;
    *) [ -e "$libdir/$f" ] || fail "$f is not installed" ;;
  esac
done
soname="$(readelf -d "$libdir/libvorlo.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')"
[ -n "$soname" ] && [ -e "$libdir/$soname" ] || fail "libvorlo.so has no SONAME file ($soname)"

# ---- Build the examples both ways -------------------------------------------
cmake -S "$root/examples/library" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release > "$work/cmake.log" 2>&1 &&
  cmake --build "$work/cmake" -j "$jobs" >> "$work/cmake.log" 2>&1 ||
  { tail -30 "$work/cmake.log"; exit 1; }
mkdir -p "$work/pc"
PKG_CONFIG_PATH="$pcdir" make -s -C "$root/examples/library" OUT="$work/pc" \
  > "$work/pc.log" 2>&1 || { tail -30 "$work/pc.log"; exit 1; }

# ---- Run them ------------------------------------------------------------------
printf 'key=value\nno match here\nx=\nname=vorlo\n' > "$work/lines"
cat > "$work/lines.expected" <<'OUT'
1: key=value
  1: key
  2: value
3: x=
  1: x
  2: unset
4: name=vorlo
  1: name
  2: vorlo
OUT
printf 'a@b c@d\nnothing\n\xc3\xa9@x\n' > "$work/mail"
printf 'b at a d at c\nnothing\nx at \xc3\xa9\n' > "$work/mail.expected"
printf '#pattern push\n/(\\d+)-(\\d+)/\n/[a-z]+z/\n#save %s\n' "$work/saved" > "$work/save.in"
"$prefix/bin/vorlotest" -q "$work/save.in" > "$work/save.out" ||
  { cat "$work/save.out"; fail "vorlotest could not save patterns"; }
printf 'pages 10-12\nbuzz\nnone\n' > "$work/subjects"
cat > "$work/saved.expected" <<'OUT'
2 patterns
pages 10-12: pattern 1 matches "10-12"
buzz: pattern 2 matches "buzz"
OUT

check() {  # name expected actual
  if ! cmp -s "$2" "$3"; then
    fail "$1 printed:"; diff "$2" "$3" | head -10
  fi
}
for kind in cmake pc; do
  dir="$work/$kind"
  export LD_LIBRARY_PATH="$libdir"
  for filter in line_filter line_filter_static; do
    "$dir/$filter" '(\w+)=(\w+)?' < "$work/lines" > "$work/out" || true
    check "$kind $filter" "$work/lines.expected" "$work/out"
  done
  "$dir/replacer" -c '(\w+)@(\w+)' '$2 at $1' < "$work/mail" > "$work/out" 2> "$work/err" || true
  check "$kind replacer" "$work/mail.expected" "$work/out"
  [ "$(cat "$work/err")" = "3 replacements" ] || fail "$kind replacer count: $(cat "$work/err")"
  "$dir/saved_patterns" "$work/saved" < "$work/subjects" > "$work/out" || true
  check "$kind saved_patterns" "$work/saved.expected" "$work/out"
  "$dir/posix_match" '([a-z]+)(\d)?' 'ab1' '--' > "$work/out" || true
  printf 'ab1: ab1 ab 1\n--: no match\n' > "$work/posix.expected"
  check "$kind posix_match" "$work/posix.expected" "$work/out"
  # A damaged file is reported, not a crash.
  head -c 40 "$work/saved" > "$work/short"
  rc=0
  "$dir/saved_patterns" "$work/short" < /dev/null > /dev/null 2>&1 || rc=$?
  [ "$rc" = 1 ] || [ "$rc" = 2 ] || fail "$kind saved_patterns on a damaged file: status $rc"
  unset LD_LIBRARY_PATH
done
# The shared build really uses the shared library.
ldd "$work/pc/line_filter" | grep -q "$soname" || fail "pc line_filter does not load $soname"
ldd "$work/pc/line_filter_static" | grep -q libvorlo && fail "line_filter_static loads libvorlo"

[ "$failures" = 0 ] && echo "install: the examples ran against $prefix, built with CMake and pkg-config"
exit $((failures > 0))
