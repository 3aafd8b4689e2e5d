#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in their own build folder and runs each target
# for a bounded time, all targets side by side. The corpus of each target
# starts from its seeds (tests/fuzz/seeds/), its regression inputs, the
# script tests and the Perl pattern table, and grows in the build folder from
# run to run. Each target gets its own random seed, printed as it starts, so
# that every run explores new inputs and a fault can be replayed; with
# FUZZ_KEEP=1 the inputs a run found that add coverage to the seeds are
# copied into tests/fuzz/seeds/TARGET/ to be committed.
#
# A crash, leak, timeout, memory blow-up or sanitizer report fails the run;
# the input that caused it is left in BUILD/artifacts/TARGET/ and the end of
# the target's log is shown. Without clang or libFuzzer the run is skipped
# with a message and succeeds.
#
# Usage: tests/fuzz/run.sh [SECONDS-PER-TARGET [TARGET...]]
#   SECONDS-PER-TARGET  default 60
#   TARGET              fuzz_compile, fuzz_convert, fuzz_deserialize, fuzz_jit, fuzz_match,
#                       fuzz_script, fuzz_dfa, fuzz_substitute, fuzz_search (default all)
# Environment:
#   FUZZ_BUILD  build folder (default build-fuzz at the top of the tree)
#   JOBS        parallel build jobs (default: cores, at most 4)
#   FUZZ_SEED   libFuzzer's seed for every target (default: a fresh random
#               seed per target; CI passes 1 to replay the same inputs)
#   FUZZ_KEEP   1: keep the new inputs that add coverage as seeds
#   FUZZ_PARALLEL  targets run at a time (default all)
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-60}"
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_compile fuzz_convert fuzz_deserialize fuzz_jit fuzz_match fuzz_script fuzz_dfa fuzz_substitute fuzz_search)
build="${FUZZ_BUILD:-$root/build-fuzz}"
jobs="${JOBS:-$(n=$(nproc 2>/dev/null || echo 2); [ "$n" -gt 4 ] && n=4; echo "$n")}"
seed="${FUZZ_SEED:-}"
keep="${FUZZ_KEEP:-0}"

case "$seconds" in
  '' | *[!0-9]*) echo "fuzz: the time per target must be a number of seconds" >&2; exit 2 ;;
esac

# ---- Is there a compiler with libFuzzer? ----------------------------------
cxx="$(command -v clang++ || command -v clang++-14 || true)"
cc="$(command -v clang || command -v clang-14 || true)"
if [ -z "$cxx" ] || [ -z "$cc" ]; then
  echo "fuzz: skipped: clang is not installed"
  exit 0
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' > "$probe/p.cc"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/p.cc" -o "$probe/p" > "$probe/log" 2>&1; then
  echo "fuzz: skipped: $cxx cannot link with libFuzzer (package libclang-rt-14-dev):"
  sed 's/^/  /' "$probe/log" | head -5
  exit 0
fi

# ---- Build ----------------------------------------------------------------
echo "fuzz: building ${targets[*]} in $build"
# Configured every time, so that targets added since the last run are known.
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DVORLO_SANITIZE=ON -DVORLO_FUZZ=ON > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target "${targets[@]}" vorlotest > "$build/build.log" 2>&1 ||
  { tail -40 "$build/build.log"; exit 1; }

# ---- Corpora ----------------------------------------------------------------
# BUILD/corpus/TARGET is libFuzzer's working corpus (new inputs go there);
# BUILD/seeds/TARGET is made afresh each run from the sources.
perl="$(command -v perl || true)"
make_seeds() {
  local target="$1" out="$build/seeds/$1"
  rm -rf "$out"
  mkdir -p "$out" "$build/corpus/$target"
  for dir in "$root/tests/fuzz/seeds/$target" "$root/tests/fuzz/regressions/$target"; do
    [ -d "$dir" ] && find "$dir" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$out/" \;
  done
  [ -z "$perl" ] && return
  case "$target" in
    fuzz_script)
      # Every script test in each width: a width byte, then the script.
      local width
      for width in 0 1 2; do
        for f in "$root"/tests/scripts/*.in; do
          { printf "\\x0$width"; cat "$f"; } > "$out/$(basename "$f" .in).$width"
        done
      done ;;
    fuzz_compile | fuzz_deserialize | fuzz_match | fuzz_dfa)
      # Patterns of the Perl table (with its subjects) and of the script
      # tests' pattern lines.
      "$perl" -e '
        my ($target, $out, @files) = @ARGV;
        my (@patterns, @subjects);
        for my $file (@files) {
          open my $in, "<", $file or next;
          while (my $line = <$in>) {
            chomp $line;
            next if $line eq "" || $line =~ /^#/;
            if ($file =~ /\.in$/) {
              push @patterns, $1 if $line =~ m{^/(.*)/[^/]*$};
            } else {
              my ($p, $s) = split /\t/, $line;
              $p =~ s/^\x27(.*)\x27[a-z]*$/$1/;
              push @patterns, $p;
              push @subjects, [$p, $s // ""];
            }
          }
        }
        my $n = 0;
        if ($target eq "fuzz_compile") {
          for my $p (@patterns) {
            # Width and UTF mode cycle over the patterns.
            my $mode = $n % 3;
            my $options = ($n % 2) ? pack("V", 0x00080000) : pack("V", 0);
            open my $o, ">", sprintf("%s/gen_%05d", $out, $n++) or die;
            print $o chr($mode), $options, "\0" x 8, $p;
          }
        } elsif ($target eq "fuzz_match") {
          for my $case (@subjects) {
            my ($p, $s) = @$case;
            next if length($p) > 255;
            # Width cycles; half of the cases replace globally with "<$0>".
            my $mode = $n % 3;
            my $options = ($n % 2) ? pack("V", 0x100) : pack("V", 0);
            open my $o, ">", sprintf("%s/gen_%05d", $out, $n++) or die;
            print $o chr($mode), pack("V", 0), $options, "\0\0\x40", chr(length $p), $p,
              "\x04<\$0>", $s;
          }
        } elsif ($target eq "fuzz_dfa") {
          for my $case (@subjects) {
            my ($p, $s) = @$case;
            next if length($p) > 255;
            # Width cycles; every fourth case is a hard partial match.
            open my $o, ">", sprintf("%s/gen_%05d", $out, $n) or die;
            print $o chr($n % 3), ($n % 4 == 3 ? "\x40" : "\0"), "\0\0", chr(length $p), $p, $s;
            $n++;
          }
        } else {
          for (my $i = 0; $i < @patterns; $i += 3) {
            my @group = grep { !/\n/ } @patterns[$i .. ($i + 2 < $#patterns ? $i + 2 : $#patterns)];
            open my $o, ">", sprintf("%s/gen_%05d", $out, $n) or die;
            print $o chr(0x04 + $n % 3), "\0" x 4, join("\n", map { "\0" . $_ } @group);
            $n++;
          }
        }' "$target" "$out" "$root/tests/conformance/perl-re_tests.txt" "$root"/tests/scripts/*.in ;;
  esac
}

# Dictionaries: the pattern language, plus for scripts the directives and
# every modifier name the driver lists.
make_dictionary() {
  local target="$1" dict="$build/dict/$1.dict"
  mkdir -p "$build/dict"
  cat "$root/tests/fuzz/regex.dict" > "$dict"
  if [ "$target" = fuzz_script ]; then
    cat "$root/tests/fuzz/script.dict" >> "$dict"
    "$build/src/vorlotest" -LM 2>/dev/null | sed -n '/MODIFIERS/,$p' | tr -s ' \t' '\n\n' |
      grep -E '^[a-z][a-z0-9_]*$' | sort -u | sed 's/.*/"&"/' >> "$dict"
  fi
  echo "$dict"
}

# ---- Run --------------------------------------------------------------------
# All targets side by side (FUZZ_PARALLEL sets fewer at a time); each batch
# ends after the time per target.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0

start_target() {
  local target="$1" dict log
  make_seeds "$target"
  dict="$(make_dictionary "$target")"
  mkdir -p "$build/artifacts/$target"
  log="$build/$target.log"
  local options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
                 -artifact_prefix="$build/artifacts/$target/" -dict="$dict")
  local target_seed="$seed"
  [ -z "$target_seed" ] && target_seed="$(( $(od -An -N4 -tu4 /dev/urandom | tr -d ' ') % 4294967295 + 1 ))"
  seeds+=("$target_seed")
  options+=(-seed="$target_seed")
  echo "fuzz: running $target for ${seconds}s with seed $target_seed (log: $log)"
  # The status goes to a file: bash forgets the status of a background job
  # that ended while many other commands ran (the merge of an earlier target).
  rm -f "$build/$target.status"
  (cd "$build" && "$build/tests/fuzz/$target" "${options[@]}" \
     "$build/corpus/$target" "$build/seeds/$target" > "$log" 2>&1
   echo $? > "$build/$target.status") &
  pids+=($!)
}

finish_target() {
  local target="$1" pid="$2" target_seed="$3" runs status
  wait "$pid" 2>/dev/null
  status="$(cat "$build/$target.status" 2>/dev/null || echo 1)"
  if [ "$status" = 0 ]; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | grep -o '[0-9]*$')"
    echo "fuzz: $target: no fault in ${runs:-?} runs (seed $target_seed)"
    [ "$keep" = 1 ] && keep_new_seeds "$target"
  else
    failed=1
    echo "fuzz: $target FOUND A FAULT with seed $target_seed; end of its log:"
    grep -v '^#[0-9]' "$build/$target.log" | tail -60 | sed 's/^/  /'
    echo "fuzz: inputs kept in $build/artifacts/$target/:"
    ls "$build/artifacts/$target/" | sed 's/^/  /'
    echo "fuzz: replay an input with $build/tests/fuzz/$target INPUT, or the run with"
    echo "  FUZZ_SEED=$target_seed tests/fuzz/run.sh $seconds $target"
  fi
}

# The inputs of the working corpus that add coverage to everything the run
# started from (committed seeds, regressions and generated ones) join the
# committed seeds. Coverage here is edges only (no hit counts), so that a
# run keeps few inputs.
keep_new_seeds() {
  local target="$1" merged="$build/merge/$1" before added
  rm -rf "$merged"
  mkdir -p "$merged" "$root/tests/fuzz/seeds/$target"
  cp "$build/seeds/$target"/* "$merged/" 2>/dev/null
  before="$(ls "$merged" | sort)"
  (cd "$build" && "$build/tests/fuzz/$target" -merge=1 -use_counters=0 -rss_limit_mb=2048 -timeout=10 \
     "$merged" "$build/corpus/$target") > "$build/$target.merge.log" 2>&1 ||
    { echo "fuzz: $target: merge failed (log: $build/$target.merge.log)"; return; }
  comm -13 <(echo "$before") <(ls "$merged" | sort) > "$build/$target.new"
  added="$(wc -l < "$build/$target.new")"
  (cd "$merged" && xargs -r cp -t "$root/tests/fuzz/seeds/$target/" < "$build/$target.new")
  echo "fuzz: $target: $added new inputs kept in tests/fuzz/seeds/$target/"
}

parallel="${FUZZ_PARALLEL:-${#targets[@]}}"
for ((first = 0; first < ${#targets[@]}; first += parallel)); do
  batch=("${targets[@]:first:parallel}")
  pids=()
  seeds=()
  for target in "${batch[@]}"; do start_target "$target"; done
  for i in "${!batch[@]}"; do finish_target "${batch[$i]}" "${pids[$i]}" "${seeds[$i]}"; done
done
[ "$failed" -eq 0 ] || { echo "fuzz: at least one target failed"; exit 1; }
echo "fuzz: every target ran ${seconds}s without a fault"
