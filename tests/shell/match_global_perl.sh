#!/usr/bin/env bash
# Global matching against Perl's //g: small random patterns and subjects
# (fixed seed), every match with its groups, in the three widths. Perl
# writes the expected output in the driver's form; any difference is printed
# as the differing stanza lines.
set -u
bin=$1
if ! command -v perl > /dev/null; then
  echo "perl not found: differential check skipped"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
perl - "$tmp" <<'END'
use strict; use warnings;
my $dir = shift;
srand(20261223);
my @atoms = ('a', 'b', '.', 'a*', 'b?', '(a|)', '(?=a)', '(?<=b)', '\b', '\B', '^', '$', '(a*)',
             'x*?', '(?:ab)*', '[ab]', 'a+?', '(b)?', '(a)\1', '(?!a)', 'a{0,2}', '(?>a*)',
             'a*+', '(?<!a)', '(?|(a)|(b))');
open my $in, '>', "$dir/in" or die;
open my $out, '>', "$dir/want" or die;
for (1 .. 1000) {
  my $p = join '', map { $atoms[int rand @atoms] } 1 .. 1 + int rand 3;
  my $s = join '', map { (qw(a b c))[int rand 3] } 1 .. 1 + int rand 5;
  my $stanza = "/$p/g\n$s\n";
  print $in $stanza, "\n";
  print $out $stanza;
  my $n = 0;
  while ($s =~ /$p/g) {
    $n++;
    for my $i (0 .. $#-) {
      my $t = defined $-[$i] ? substr($s, $-[$i], $+[$i] - $-[$i]) : '<unset>';
      printf $out "%2d: %s\n", $i, $t;
    }
  }
  print $out "No match\n" unless $n;
  print $out "\n";
}
END
[ "$(grep -c "^ 0: " "$tmp/want")" -gt 1000 ] || { echo "FAIL: Perl produced too few matches"; exit 1; }
fail=0
for width in 8 16 32; do
  "$bin" -q "-$width" "$tmp/in" > "$tmp/got" 2>&1
  if ! cmp -s "$tmp/want" "$tmp/got"; then
    echo "FAIL ($width-bit): differs from Perl"
    diff "$tmp/want" "$tmp/got" | head -n 40
    fail=1
  fi
done
exit $fail
