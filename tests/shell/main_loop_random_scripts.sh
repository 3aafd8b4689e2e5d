#!/usr/bin/env bash
# Seeded random scripts, made of fragments of every kind of line (delimiters,
# modifiers, directives, escapes, blank lines, stray bytes), run through
# vorlotest in all three widths. Whatever a script holds, the run must end by
# itself with status 0 or 1 and no sanitizer report. The seeds are fixed, so a
# failure reproduces: the failing script is printed.
. "$(dirname "$0")/common.bash"

generate() {
  perl -e '
    use strict; use warnings;
    my ($seed, $lines) = @ARGV;
    srand($seed);
    my @frag = (qw(/ ! " ` % & - = _ : ; @ ~), ",", "\x27", "#", "#!", "#pattern ", "#subject ",
      "#pop", "#popcopy", "#perltest", "#forbid_utf", "#newline_default ", "\\", "\\=", " ",
      "\t", qw(a b ( ) [ ] { } * + ? | ^ $ .), qw(info hex expand push pushcopy jit utf i x B g),
      qw(replace= offset= ovector=2 newline=crlf bsr=anycrlf locale=C tables=2 stackguard=3),
      qw(convert=glob posix memory framesize debug fullbincode callout_info use_length),
      qw(aftertext getall copy=1 get=n find_limits dfa allcaptures mark startchar altglobal),
      qw(callout_fail=1 callout_error=1:2 zero_terminate null_subject substitute_extended),
      "\\[ab]{3}", "\\[x]{99999}", "\\x{41}", "\\p{L}", "(?C1)", "(?<n>x)", "(*MARK:A)", "\\K",
      "(?=a)", "(?<=b)", "\\1", "(a)", "\\d+", "\\w*?", "{2,3}", "[a-z]", "\\n", "\\0",
      "\\o{101}", "\\\$", "\xc3\xa9", "\xff", "\x01", "9999999999", "0");
    for (1 .. $lines) {
      my $l = join("", map { $frag[int(rand(@frag))] } 0 .. int(rand(8)));
      $l = "" if rand() < 0.2;
      $l =~ s/#(save|load)/#no$1/g;  # no file access
      print "$l\n";
    }' "$@"
}

for seed in $(seq 1 40); do
  generate "$seed" 80 >"$work/script.txt"
  for width in 8 16 32; do
    (cd "$work" && timeout 60 "$bin" "-$width" -q script.txt >out.txt 2>err.txt </dev/null)
    status=$?
    if [ "$status" -gt 1 ] || grep -q 'Sanitizer' "$work/err.txt"; then
      echo "FAIL seed $seed, width $width: status $status"
      head -n 20 "$work/err.txt"
      echo "--- script:"
      cat -A "$work/script.txt"
      failures=$((failures + 1))
    fi
  done
done

finish
