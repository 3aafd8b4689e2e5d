#!/usr/bin/perl
# Times one benchmark case in Perl for vorlo_bench and writes the same lines
# as the benchmark's own engines: "run COUNT SECONDS" per run, or
# "error TEXT". Arguments: model flags haystack-file runs cap-seconds pattern.
# The haystack file is already sliced; only the search is timed (and the line
# splitting of the grep models).
use strict;
use warnings;
use Time::HiRes qw(time);

$| = 1;
my ($model, $flags, $file, $runs, $cap, $pattern) = @ARGV;
unless (defined $pattern) {
  print "error usage: perl_runner.pl model flags haystack runs cap pattern\n";
  exit 2;
}
my $caseless = $flags =~ /i/;
my $unicode  = $flags =~ /u/;

open(my $fh, '<:raw', $file) or do { print "error cannot open $file: $!\n"; exit 1 };
my $haystack = do { local $/; <$fh> };
close $fh;
$haystack = '' unless defined $haystack;
if ($unicode) {
  utf8::decode($haystack) or do { print "error haystack is not UTF-8\n"; exit 1 };
  utf8::decode($pattern)  or do { print "error pattern is not UTF-8\n"; exit 1 };
}

# Byte subjects get ASCII \w \d \s \b, as the other engines do.
my $re = eval {
  $unicode
    ? ($caseless ? qr/$pattern/ui : qr/$pattern/u)
    : ($caseless ? qr/$pattern/ai : qr/$pattern/a);
};
unless (defined $re) {
  my $e = $@;
  $e =~ s/\s+/ /g;
  print "error compile: $e\n";
  exit 1;
}

# Spans are counted in bytes of UTF-8 also when the subject is decoded.
# Offsets into a decoded string cost a walk over it, so the figures come
# from the matched texts instead.
sub span_bytes {
  return $+[0] - $-[0] unless $unicode;
  return bytes::length($&);
}

sub groups {
  my $n = 1;
  for (@{^CAPTURE}) { $n++ if defined }
  return $n;
}

sub count_in {
  my ($s, $m) = @_;
  my $total = 0;
  if ($m eq 'count') {
    $total++ while $s =~ /$re/g;
  } elsif ($m eq 'count-spans') {
    $total += span_bytes() while $s =~ /$re/g;
  } else {
    $total += groups() while $s =~ /$re/g;
  }
  return $total;
}

sub lines_of {
  my @lines = split /\n/, $_[0], -1;
  pop @lines if @lines && $lines[-1] eq '';
  s/\r\z// for @lines;
  return @lines;
}

sub run_once {
  if ($model eq 'grep') {
    my $n = 0;
    for my $line (lines_of($haystack)) { $n++ if $line =~ $re }
    return $n;
  }
  if ($model eq 'grep-captures') {
    my $n = 0;
    $n += count_in($_, 'count-captures') for lines_of($haystack);
    return $n;
  }
  return count_in($haystack, $model) if $model =~ /^count(-spans|-captures)?$/;
  print "error unknown model $model\n";
  exit 2;
}

require bytes;
my $spent = 0;
for (1 .. $runs) {
  my $start = time;
  my $n = run_once();
  my $seconds = time - $start;
  printf "run %d %.9g\n", $n, $seconds;
  $spent += $seconds;
  last if $spent + $seconds > $cap;
}
